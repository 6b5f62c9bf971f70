#include "handlers/attachment/AttachmentPagesRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "attachment/AttachmentPagesResponse.h"

namespace network_message_processor_impl {

AttachmentPagesRequestHandler::AttachmentPagesRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AttachmentPagesRequestHandler::handle()
{
    return new client_server_protocol::AttachmentPagesResponse(m_request.requestId(), m_request.roomId(),
        server()->engine()->attachmentEngine()->attachmentPagesByRoomId(
            m_request.roomId(), m_request.attachmentsPerPage()));
}

} // namespace network_message_processor_impl
