/*
 * Forwards the self-registration options from the request to the property engine, then answers
 * with an empty error.
 */
#include "handlers/server_options/SetUserSelfRegistrationOptionsRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

SetUserSelfRegistrationOptionsRequestHandler::SetUserSelfRegistrationOptionsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetUserSelfRegistrationOptionsRequestHandler::handle()
{
    // The options are replaced as one object, so a client that wants to change a single setting
    // has to send the others along with it.
    server()->engine()->serverPropertyEngine()->setUserSelfRegistrationOptions(
        m_request.userSelfRegistrationOptions());
    return new client_server_protocol::SetUserSelfRegistrationOptionsResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
