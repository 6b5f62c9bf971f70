#pragma once

#include "RequestHandler.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "handlers/history_sync/TextMessagesWithAttachmentsPage.h"
#include "text_message/sync/TextMessageBundleRequest.h"

#include <QList>

namespace network_message_processor_impl {

// Answers the messages of the requester's rooms from a minimum id per room, with their attachments, in
// ascending room and id order: at most 1000 messages and no more than fit one frame. Rooms that are not the
// requester's are skipped with a Warning. Reading stops where the bundle ends: after the message its budget
// turns away, or once it holds the most messages, so no message, room or line past that is reached. A frame
// connection takes the bundle encoded: it counts in the connection's output ledger from the request on, is
// read once a page build slot is free and built and encoded on the thread pool.
class TextMessageBundleRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TextMessageBundleRequest;

    explicit TextMessageBundleRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    // The messages the bundle may take, in its order, with their attachments.
    QList<TextMessagesWithAttachmentsPage::Candidate> readBundle() const;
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

    // Adds the room's messages from the minimum id on, with their attachments, until the bundle
    // is full; a message the room's chart names but the store lacks ends the room.
    void readRoom(qint64 roomId, qint64 minTextMessageId, Reading *reading) const;

    RequestType m_request;
};

} // namespace network_message_processor_impl
