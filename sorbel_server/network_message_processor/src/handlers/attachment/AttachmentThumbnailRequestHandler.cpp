/*
 * Reads the thumbnail straight from the file storage, without a look at the attachment engine, and
 * answers with the bytes, the attachment id and an error that is default-built on success.
 */
#include "handlers/attachment/AttachmentThumbnailRequestHandler.h"

#include "AttachmentFileStorage.h"
#include "SorbelServer.h"
#include "attachment/thumbnail/AttachmentThumbnailResponse.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

AttachmentThumbnailRequestHandler::AttachmentThumbnailRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AttachmentThumbnailRequestHandler::handle()
{
    QByteArray data;
    const bool read
        = AttachmentFileStorage::instance(server())->readThumbnailFile(m_request.attachmentId(), &data);
    // Both outcomes share one response: a failed read is told by the error text, and the
    // attachment id goes back either way.
    return new client_server_protocol::AttachmentThumbnailResponse(m_request.requestId(),
        read ? client_server_protocol::ResponseError()
             : client_server_protocol::ResponseError(QStringLiteral("Cannot read attachment thumbnail")),
        m_request.attachmentId(), data);
}

} // namespace network_message_processor_impl
