#pragma once

#include "AttachmentSet.h"
#include "RequestHandler.h"
#include "TextMessageSet.h"
#include "handlers/history_sync/TextMessageResponseBudget.h"
#include "text_message/sync/TextMessageBundleRequest.h"

namespace network_message_processor_impl {

// Answers the messages of the requester's rooms from a minimum id per room, with their attachments, in
// ascending room and id order: at most 1000 messages and no more than fit one frame. Rooms that are not the
// requester's are skipped with a Warning.
class TextMessageBundleRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TextMessageBundleRequest;

    explicit TextMessageBundleRequestHandler(const RequestType &request);

    void startAndDeleteLater() override;

private:
    // Adds the room's messages from the minimum id on, with their attachments, while the
    // limits allow; false once a limit is reached.
    bool textMessagesWithTheirAttachments(qint64 roomId, qint64 minTextMessageId,
        TextMessageSet *textMessages, AttachmentSet *attachments, TextMessageResponseBudget *budget);

    RequestType m_request;
};

} // namespace network_message_processor_impl
