/*
 * Writes the thumbnail image to the file storage and then records in the attachment's properties
 * that there is one. The file comes first, so the flag is set only after the write has succeeded;
 * each failure before that is logged and answered with the same text.
 */
#include "handlers/attachment/SetAttachmentThumbnailRequestHandler.h"

#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

#include <QDateTime>
#include <QDebug>

namespace network_message_processor_impl {

SetAttachmentThumbnailRequestHandler::SetAttachmentThumbnailRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetAttachmentThumbnailRequestHandler::handle()
{
    AttachmentEngine *attachmentEngine = server()->engine()->attachmentEngine();
    Attachment attachment = attachmentEngine->attachmentByAttachmentId(m_request.attachmentId());
    if (attachment.isNull()) {
        const QString text = EngineErrorText::attachmentNotFoundByAttachmentId(m_request.attachmentId());
        qCritical().noquote() << text;
        return new client_server_protocol::SetAttachmentThumbnailResponse(
            m_request.requestId(), client_server_protocol::ResponseError(text));
    }
    // The image is filed under the attachment id, the key that AttachmentThumbnailRequestHandler
    // reads it by. A failed write leaves the attachment's flag and modification time as they were.
    if (!AttachmentFileStorage::instance(server())->writeThumbnailFile(
            m_request.attachmentId(), m_request.thumbnailImageData())) {
        const QString text = QStringLiteral("Cannot set attachment thumbnail");
        qCritical().noquote() << text;
        return new client_server_protocol::SetAttachmentThumbnailResponse(
            m_request.requestId(), client_server_protocol::ResponseError(text));
    }
    // Starting from the stored properties keeps the others as they were read; only the thumbnail
    // flag changes.
    AttachmentProperties properties = attachment.properties();
    properties.m_hasThumbnail = true;
    attachment.setProperties(properties);
    attachment.setLastModifiedUtcMillis(QDateTime::currentMSecsSinceEpoch());
    attachmentEngine->updateAttachment(attachment);
    return new client_server_protocol::SetAttachmentThumbnailResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
