#pragma once

#include "RequestHandler.h"
#include "TextMessageAdmission.h"
#include "handlers/history_sync/TextMessagesWithAttachmentsPage.h"
#include "tasks/PageBuildSlots.h"
#include "text_message/sync/LatestTextMessagesInRoomRequest.h"

#include <QList>

#include <limits>
#include <utility>

namespace network_message_processor_impl {

// Answers the newest messages of a room above an id with their attachments: at most 1000 (a limit above or
// below 0 means 1000), and, of those, the newest that fit one frame. Messages are read newest first and no
// more of them than the page can take, and one. A frame connection takes the page encoded: it counts in the
// connection's output ledger from the request on, is read in slices of a main-thread turn each (a first one
// without a page build slot, the rest, when the page goes on past it, once a slot is free; see
// PageBuildSlots), and built and encoded on the thread pool. Each slice goes on
// below the id of the last message read, so no message is read twice or passed over; a message written
// between two slices is newer than those read and is not in the page, as in a page read before it.
class LatestTextMessagesInRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::LatestTextMessagesInRoomRequest;

    explicit LatestTextMessagesInRoomRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

    // How many messages have been read from the store so far, and in how many slices.
    qsizetype readCount() const { return m_readCount; }
    int readSliceCount() const { return m_readSliceCount; }

private:
    // Reads the newest messages below the id, at most limit of them, into the reading until it
    // is full or their texts' UTF-16 units reach sliceByteBound; with admit, each is first shown
    // to it unread (see TextMessageEngine::visitAdmittedTextMessagesNewerThan). How many messages
    // were read, and their texts' units.
    std::pair<int, qint64> readNewest(qint64 belowTextMessageId, int limit, qint64 sliceByteBound,
        TextMessagesWithAttachmentsPage::Reading *reading, const TextMessageAdmission &admit = {});
    // Reads the next slice of a frame connection's page into m_reading.
    PageReadProgress readSlice(PageSlice slice);

    RequestType m_request;
    qsizetype m_readCount = 0;
    int m_readSliceCount = 0;
    // A frame connection's read so far, and the id the next slice goes on below.
    TextMessagesWithAttachmentsPage::Reading m_reading;
    qint64 m_readBelowTextMessageId = std::numeric_limits<qint64>::max();
};

} // namespace network_message_processor_impl
