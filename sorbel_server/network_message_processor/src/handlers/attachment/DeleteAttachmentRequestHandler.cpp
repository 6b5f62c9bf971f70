/*
 * Deletes one attachment and then settles what becomes of the text message that held it. The
 * message is read before the deletion and its remaining attachments are looked up after it, so
 * that the one just deleted no longer counts. An unknown attachment is the one case answered with
 * an error; whatever is decided about the message, the answer is success.
 */
#include "handlers/attachment/DeleteAttachmentRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "core/ResponseError.h"
#include "impl/PermissionChecker.h"
#include "text_message/delete/DeleteTextMessageRequest.h"

namespace network_message_processor_impl {

DeleteAttachmentRequestHandler::DeleteAttachmentRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *DeleteAttachmentRequestHandler::handle()
{
    Engine *engine = server()->engine();
    AttachmentEngine *attachmentEngine = engine->attachmentEngine();
    const Attachment attachment = attachmentEngine->attachmentByAttachmentId(m_request.attachmentId());
    if (attachment.isNull()) {
        return new client_server_protocol::DeleteAttachmentResponse(m_request.requestId(),
            client_server_protocol::ResponseError(
                EngineErrorText::attachmentNotFoundByAttachmentId(m_request.attachmentId())));
    }
    TextMessageEngine *textMessageEngine = engine->textMessageEngine();
    TextMessage textMessage = textMessageEngine->textMessageByTextMessageId(attachment.textMessageId());
    attachmentEngine->deleteAttachmentByAttachmentId(attachment.attachmentId());
    // With a null message there is nothing to delete or mark, and the attachment's deletion stands
    // alone.
    if (!textMessage.isNull()) {
        // Asked exactly as if the requester wanted the message deleted; a denial only keeps
        // the message and is not reported.
        const Permission permission = PermissionChecker(userId(), engine)
                                          .checkPermission(client_server_protocol::DeleteTextMessageRequest(
                                              0, textMessage.textMessageId()));
        // A message with empty text and two attachments is not emptied by the first deletion, as
        // one is left, and gets marked as modified; the second deletion leaves none, and the
        // message goes if the permission is granted.
        const bool emptied = textMessage.text().isEmpty()
            && attachmentEngine->attachmentsByTextMessageId(textMessage.textMessageId()).isEmpty();
        if (emptied && permission.isGranted()) {
            textMessageEngine->deleteTextMessageByTextMessageId(textMessage.textMessageId());
        } else {
            textMessage.markModifiedBy(userId());
            textMessageEngine->updateTextMessage(textMessage);
        }
    }
    return new client_server_protocol::DeleteAttachmentResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
