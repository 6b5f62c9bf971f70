/*
 * Reads the web-client options from the property engine and returns them with an empty error.
 */
#include "handlers/server_options/WebClientOptionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "server_property/WebClientOptionsResponse.h"

namespace network_message_processor_impl {

WebClientOptionsRequestHandler::WebClientOptionsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *WebClientOptionsRequestHandler::handle()
{
    // The options go out whole, with nothing held back, in the form that
    // SetWebClientOptionsRequestHandler takes them in.
    return new client_server_protocol::WebClientOptionsResponse(m_request.requestId(),
        client_server_protocol::ResponseError(),
        server()->engine()->serverPropertyEngine()->webClientOptions());
}

} // namespace network_message_processor_impl
