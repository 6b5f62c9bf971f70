#include "handlers/attachment/AttachmentsRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "attachment/AttachmentsResponse.h"

namespace network_message_processor_impl {

AttachmentsRequestHandler::AttachmentsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AttachmentsRequestHandler::handle()
{
    return new client_server_protocol::AttachmentsResponse(m_request.requestId(),
        server()->engine()->attachmentEngine()->attachmentsByAttachmentIds(
            FlatSet<qint64>(m_request.attachmentIds())));
}

} // namespace network_message_processor_impl
