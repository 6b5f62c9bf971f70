#include "handlers/attachment/AttachmentPagesRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "attachment/AttachmentPagesResponse.h"
#include "handlers/getters/AnswerSizeBudget.h"

namespace network_message_processor_impl {

AttachmentPagesRequestHandler::AttachmentPagesRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AttachmentPagesRequestHandler::handle()
{
    // The answer has no error form: it holds the leading pages, in id order, that fit one frame.
    return new client_server_protocol::AttachmentPagesResponse(m_request.requestId(), m_request.roomId(),
        AnswerSizeBudget::fittingPart(server()->engine()->attachmentEngine()->attachmentPagesByRoomId(
            m_request.roomId(), m_request.attachmentsPerPage())));
}

} // namespace network_message_processor_impl
