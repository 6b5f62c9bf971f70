#include "handlers/attachment/AttachmentIdToLastModifiedRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "attachment/AttachmentIdToLastModifiedResponse.h"

namespace network_message_processor_impl {

AttachmentIdToLastModifiedRequestHandler::AttachmentIdToLastModifiedRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AttachmentIdToLastModifiedRequestHandler::handle()
{
    return new client_server_protocol::AttachmentIdToLastModifiedResponse(m_request.requestId(),
        m_request.roomId(), m_request.attachmentIdRange(),
        server()->engine()->attachmentEngine()->attachmentIdToLastModifiedMapByRoomIdAndIdRange(
            m_request.roomId(), m_request.attachmentIdRange()));
}

} // namespace network_message_processor_impl
