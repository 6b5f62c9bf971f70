#pragma once

#include "FlatSet.h"
#include "RequestHandler.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "handlers/history_sync/TextMessagesWithAttachmentsPage.h"
#include "tasks/FirstSliceAdmission.h"
#include "tasks/PageBuildSlots.h"
#include "text_message/sync/TextMessageBundleRequest.h"

#include <QList>

#include <limits>

namespace network_message_processor_impl {

// Answers the messages of the requester's rooms from a minimum id per room, with their attachments, in
// ascending room and id order: at most 1000 messages and no more than fit one frame. Rooms that are not the
// requester's are skipped with a Warning. Reading stops where the bundle ends: after the message its budget
// turns away, or once it holds the most messages, so no message, room or line past that is reached. A frame
// connection takes the bundle encoded: it counts in the connection's output ledger from the request on, is
// read in slices of a main-thread turn each (a first one without a page build slot, which stops before a
// message that would take it past a small page; the rest, when the bundle goes on past it, once a slot is
// free; see PageBuildSlots) and built and encoded on the thread pool. Each slice goes on from the room and
// the id where the last one stopped, so no message is read twice or passed over.
class TextMessageBundleRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TextMessageBundleRequest;

    explicit TextMessageBundleRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

    // How many messages have been read from the store so far, and in how many slices.
    qsizetype readCount() const { return m_readCount; }
    int readSliceCount() const { return m_readSliceCount; }

private:
    // What the bundle has taken while it is read: measured as the page measures them, so that
    // reading ends where the page will.
    struct Reading
    {
        TextMessageResponseBudget budget;
        QList<TextMessagesWithAttachmentsPage::Candidate> candidates;
        // The budget turned a message away: the bundle ends before it.
        bool isTurnedAway = false;
        bool isFull() const
        {
            return isTurnedAway || candidates.size() >= TextMessageResponseBudget::MaxTextMessages;
        }
    };

    // What one slice has read so far, and what bounds it.
    struct SliceState
    {
        PageSlice slice = PageSlice::WithASlot;
        FirstSliceAdmission admission;
        int rows = 0;
        qint64 units = 0;
    };

    enum class RoomRead {
        // The room's messages from the minimum id on are read (or the bundle is full).
        Ended,
        // The slice ended inside the room: the next one goes on from m_nextTextMessageId.
        SliceEnded,
    };

    // Reads the next slice of the bundle into m_reading.
    PageReadProgress readSlice(PageSlice slice);
    // Adds the room's messages from m_nextTextMessageId on, with their attachments, until the
    // bundle is full or the slice ends; a message the room's chart names but the store lacks
    // ends the room.
    RoomRead readRoom(qint64 roomId, SliceState *state);

    RequestType m_request;
    Reading m_reading;
    qsizetype m_readCount = 0;
    int m_readSliceCount = 0;
    // Where the read stands: the requester's rooms (read once, by the first slice), the room
    // being read or the next one to look at, whether it has been entered (checked and begun),
    // and in it the id the next slice goes on from.
    bool m_isStarted = false;
    FlatSet<qint64> m_ownRoomIds;
    qint64 m_roomId = std::numeric_limits<qint64>::min();
    bool m_isRoomEntered = false;
    qint64 m_nextTextMessageId = 0;
};

} // namespace network_message_processor_impl
