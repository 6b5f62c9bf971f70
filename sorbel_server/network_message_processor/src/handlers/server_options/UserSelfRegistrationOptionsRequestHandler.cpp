/*
 * Reads the self-registration options from the property engine and returns them with an empty
 * error.
 */
#include "handlers/server_options/UserSelfRegistrationOptionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"
#include "server_property/UserSelfRegistrationOptionsResponse.h"

namespace network_message_processor_impl {

UserSelfRegistrationOptionsRequestHandler::UserSelfRegistrationOptionsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *UserSelfRegistrationOptionsRequestHandler::handle()
{
    // The options are read when the request is handled, not when the handler is built. From the
    // request itself only the id is used, which ties the response to it.
    return new client_server_protocol::UserSelfRegistrationOptionsResponse(m_request.requestId(),
        client_server_protocol::ResponseError(),
        server()->engine()->serverPropertyEngine()->userSelfRegistrationOptions());
}

} // namespace network_message_processor_impl
