/*
 * Forwards the web-client options from the request to the property engine and answers with an
 * empty error.
 */
#include "handlers/server_options/SetWebClientOptionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

SetWebClientOptionsRequestHandler::SetWebClientOptionsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetWebClientOptionsRequestHandler::handle()
{
    // No merge with the stored options takes place here: what the request holds is handed over
    // whole.
    server()->engine()->serverPropertyEngine()->setWebClientOptions(m_request.webClientOptions());
    return new client_server_protocol::SetWebClientOptionsResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
