#pragma once

#include "RequestHandler.h"
#include "handlers/history_sync/TextMessagesWithAttachmentsPage.h"
#include "text_message/sync/TextMessageBundleRequest.h"

#include <QList>

namespace network_message_processor_impl {

// Answers the messages of the requester's rooms from a minimum id per room, with their attachments, in
// ascending room and id order: at most 1000 messages and no more than fit one frame. Rooms that are not the
// requester's are skipped with a Warning. No more messages are read than the bundle can take, and one. A
// frame connection takes the bundle encoded: it counts in the connection's output ledger from the request
// on, is read once a page build slot is free and built and encoded on the thread pool.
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
    // Adds the room's messages from the minimum id on, with their attachments, until the reading
    // is full; a message the room's chart names but the store lacks ends the room.
    void readRoom(
        qint64 roomId, qint64 minTextMessageId, TextMessagesWithAttachmentsPage::Reading *reading) const;

    RequestType m_request;
};

} // namespace network_message_processor_impl
