#include "handlers/attachment/AttachmentIdToLastModifiedRequestHandler.h"

#include "AttachmentEngine.h"
#include "Engine.h"
#include "SorbelServer.h"
#include "attachment/AttachmentIdToLastModifiedResponse.h"
#include "handlers/getters/AnswerSizeBudget.h"

namespace network_message_processor_impl {

AttachmentIdToLastModifiedRequestHandler::AttachmentIdToLastModifiedRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *AttachmentIdToLastModifiedRequestHandler::handle()
{
    // The answer has no error form: it holds the leading entries that fit one frame, and the
    // range it repeats ends at the last of them.
    EntityIdRange range = m_request.attachmentIdRange();
    const EntityIdToLastModifiedMap map = AnswerSizeBudget::fittingPart(
        server()->engine()->attachmentEngine()->attachmentIdToLastModifiedMapByRoomIdAndIdRange(
            m_request.roomId(), m_request.attachmentIdRange()),
        &range);
    return new client_server_protocol::AttachmentIdToLastModifiedResponse(
        m_request.requestId(), m_request.roomId(), range, map);
}

} // namespace network_message_processor_impl
