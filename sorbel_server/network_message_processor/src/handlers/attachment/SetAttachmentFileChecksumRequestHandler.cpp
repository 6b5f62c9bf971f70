/*
 * Accepts a file checksum for an attachment that has none yet and moves the attachment to the
 * upload state in the same update. The stored attachment is read, checked and then replaced by a
 * new one built from its fields, in which only the state, the checksum and the modification time
 * are new.
 */
#include "handlers/attachment/SetAttachmentFileChecksumRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

#include <QDateTime>

namespace network_message_processor_impl {

SetAttachmentFileChecksumRequestHandler::SetAttachmentFileChecksumRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetAttachmentFileChecksumRequestHandler::handle()
{
    AttachmentEngine *attachmentEngine = server()->engine()->attachmentEngine();
    const Attachment stored = attachmentEngine->attachmentByAttachmentId(m_request.attachmentId());
    if (stored.isNull()) {
        return new client_server_protocol::SetAttachmentFileChecksumResponse(m_request.requestId(),
            client_server_protocol::ResponseError(QStringLiteral("Attachment not found by attachmentId.")));
    }
    // A checksum that is already stored stays: a second request gets this error even if it brings
    // the same value, and the state is left as it is.
    if (!stored.fileChecksum().isEmpty()) {
        return new client_server_protocol::SetAttachmentFileChecksumResponse(m_request.requestId(),
            client_server_protocol::ResponseError(QStringLiteral("Attachment already has checksum")));
    }
    // The checksum opens the upload, whatever the state was.
    attachmentEngine->updateAttachment(Attachment(stored.attachmentId(), stored.textMessageId(),
        stored.roomId(), AttachmentState::UploadFromClientToServerInProgress, stored.fileName(),
        stored.fileSize(), m_request.attachmentFileChecksum(), stored.properties(), stored.createdUtcMillis(),
        QDateTime::currentMSecsSinceEpoch()));
    return new client_server_protocol::SetAttachmentFileChecksumResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
