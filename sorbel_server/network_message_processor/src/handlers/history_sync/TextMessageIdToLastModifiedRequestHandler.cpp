#include "handlers/history_sync/TextMessageIdToLastModifiedRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "text_message/sync/TextMessageIdToLastModifiedResponse.h"

namespace network_message_processor_impl {

TextMessageIdToLastModifiedRequestHandler::TextMessageIdToLastModifiedRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *TextMessageIdToLastModifiedRequestHandler::handle()
{
    const EntityIdToLastModifiedMap map
        = server()->engine()->textMessageEngine()->textMessageIdToLastModifiedMapByRoomIdAndIdRange(
            m_request.roomId(), m_request.textMessageIdRange());
    return new client_server_protocol::TextMessageIdToLastModifiedResponse(
        m_request.requestId(), m_request.roomId(), m_request.textMessageIdRange(), map);
}

} // namespace network_message_processor_impl
