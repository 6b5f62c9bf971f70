/*
 * Finds the target text message, has the attachment engine create an attachment for it from the
 * requested file name and size, then stores the message again as modified by the requester. Each
 * step needs the one before: a null message or a null attachment ends the request with an error
 * that is logged and sent, and an empty Attachment fills its place in the response.
 */
#include "handlers/attachment/CreateAttachmentRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "attachment/create/CreateAttachmentResponse.h"
#include "core/ResponseError.h"

#include <QDebug>

namespace network_message_processor_impl {

CreateAttachmentRequestHandler::CreateAttachmentRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *CreateAttachmentRequestHandler::handle()
{
    Engine *engine = server()->engine();
    TextMessageEngine *textMessageEngine = engine->textMessageEngine();
    // -1 names the requester's newest message in the room; a real id names its message
    // wherever it is.
    TextMessage textMessage = m_request.textMessageId() == -1
        ? textMessageEngine->lastTextMessageByUserIdAndRoomId(userId(), m_request.roomId())
        : textMessageEngine->textMessageByTextMessageId(m_request.textMessageId());
    // This one check serves both lookups above, by id and by newest message of the requester.
    if (textMessage.isNull()) {
        const QString text = QStringLiteral("Attempt to create attachments for non-existent TextMessage.");
        qCritical().noquote() << text;
        return new client_server_protocol::CreateAttachmentResponse(
            m_request.requestId(), client_server_protocol::ResponseError(text), Attachment());
    }
    const Attachment attachment = engine->attachmentEngine()->createAttachment(
        textMessage.textMessageId(), m_request.fileName(), m_request.fileSize());
    // Leaving here keeps the message untouched: it is marked as modified only once the attachment
    // exists.
    if (attachment.isNull()) {
        const QString text = QStringLiteral("Cannot create Attachment.");
        qCritical().noquote() << text;
        return new client_server_protocol::CreateAttachmentResponse(
            m_request.requestId(), client_server_protocol::ResponseError(text), Attachment());
    }
    // The members see the message change beside the new attachment.
    textMessage.markModifiedBy(userId());
    textMessageEngine->updateTextMessage(textMessage);
    return new client_server_protocol::CreateAttachmentResponse(m_request.requestId(), attachment);
}

} // namespace network_message_processor_impl
