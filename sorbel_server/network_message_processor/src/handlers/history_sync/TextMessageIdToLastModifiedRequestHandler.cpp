#include "handlers/history_sync/TextMessageIdToLastModifiedRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "handlers/getters/AnswerSizeBudget.h"
#include "text_message/sync/TextMessageIdToLastModifiedResponse.h"

namespace network_message_processor_impl {

TextMessageIdToLastModifiedRequestHandler::TextMessageIdToLastModifiedRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *TextMessageIdToLastModifiedRequestHandler::handle()
{
    // The answer has no error form: it holds the leading entries that fit one frame, and the
    // range it repeats ends at the last of them.
    EntityIdRange range = m_request.textMessageIdRange();
    const EntityIdToLastModifiedMap map = AnswerSizeBudget::fittingPart(
        server()->engine()->textMessageEngine()->textMessageIdToLastModifiedMapByRoomIdAndIdRange(
            m_request.roomId(), m_request.textMessageIdRange()),
        &range);
    return new client_server_protocol::TextMessageIdToLastModifiedResponse(
        m_request.requestId(), m_request.roomId(), range, map);
}

} // namespace network_message_processor_impl
