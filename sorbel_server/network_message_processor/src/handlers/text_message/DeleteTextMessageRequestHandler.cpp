#include "handlers/text_message/DeleteTextMessageRequestHandler.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TextMessageEngine.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

DeleteTextMessageRequestHandler::DeleteTextMessageRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *DeleteTextMessageRequestHandler::handle()
{
    server()->engine()->textMessageEngine()->deleteTextMessageByTextMessageId(m_request.textMessageId());
    return new client_server_protocol::DeleteTextMessageResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
