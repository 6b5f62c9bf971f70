/*
 * Looks up the attachment, trims the requested name, and stores the attachment with the new name
 * and a fresh modification time. Both checks, for an unknown attachment and for a name with
 * nothing left, come before the first change, so a refused request stores nothing.
 */
#include "handlers/attachment/RenameAttachmentRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

#include <QDateTime>

namespace network_message_processor_impl {

RenameAttachmentRequestHandler::RenameAttachmentRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *RenameAttachmentRequestHandler::handle()
{
    AttachmentEngine *attachmentEngine = server()->engine()->attachmentEngine();
    Attachment attachment = attachmentEngine->attachmentByAttachmentId(m_request.attachmentId());
    if (attachment.isNull()) {
        return new client_server_protocol::RenameAttachmentResponse(m_request.requestId(),
            client_server_protocol::ResponseError(
                EngineErrorText::attachmentNotFoundByAttachmentId(m_request.attachmentId())));
    }
    // Every character that Unicode classes as white space goes, next line and no-break space
    // included.
    const QString fileName = m_request.attachmentFileName().trimmed();
    // Tested after the trimming, so a name of three spaces is refused like an empty one, while "
    // a.txt " passes as "a.txt".
    if (fileName.isEmpty()) {
        return new client_server_protocol::RenameAttachmentResponse(m_request.requestId(),
            client_server_protocol::ResponseError(QStringLiteral("Attachment filename cannot be empty")));
    }
    // The file keeps its place: files are named by attachment id.
    attachment.setFileName(fileName);
    attachment.setLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch());
    // The new name and time are set on the local object first and reach the engine together in
    // this one call.
    attachmentEngine->updateAttachment(attachment);
    return new client_server_protocol::RenameAttachmentResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
