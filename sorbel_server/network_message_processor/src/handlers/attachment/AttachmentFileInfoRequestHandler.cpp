/*
 * Looks the attachment up in the engine first and only then examines its file on disk, answering
 * from the file's actual size and not from a stored figure.
 */
#include "handlers/attachment/AttachmentFileInfoRequestHandler.h"

#include "AttachmentEngine.h"
#include "AttachmentFileStorage.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "attachment/upload/AttachmentFileInfoResponse.h"

#include <QDebug>
#include <QFileInfo>

namespace network_message_processor_impl {

AttachmentFileInfoRequestHandler::AttachmentFileInfoRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AttachmentFileInfoRequestHandler::handle()
{
    const qint64 attachmentId = m_request.attachmentId();
    if (server()->engine()->attachmentEngine()->attachmentByAttachmentId(attachmentId).isNull()) {
        qCritical().noquote() << "Attachment not fount by attachmentId=" + QString::number(attachmentId);
        return new client_server_protocol::AttachmentFileInfoResponse(
            m_request.requestId(), attachmentId, false, 0);
    }
    // A missing file and a directory at this path both give false and 0, the same answer as an
    // unknown attachment; an empty file gives true and 0, and one of 4096 bytes true and 4096.
    const QFileInfo file(AttachmentFileStorage::instance(server())->attachmentFilePath(attachmentId));
    const bool exists = file.isFile();
    return new client_server_protocol::AttachmentFileInfoResponse(
        m_request.requestId(), attachmentId, exists, exists ? file.size() : 0);
}

} // namespace network_message_processor_impl
