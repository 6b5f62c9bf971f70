/*
 * Copies the idle flag from the request into the requester's session and returns the answer from
 * the same call.
 */
#include "handlers/handshake_login/SetIdleStateRequestHandler.h"

#include "core/ResponseError.h"
#include "session/UserSession.h"

namespace network_message_processor_impl {

SetIdleStateRequestHandler::SetIdleStateRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetIdleStateRequestHandler::handle()
{
    UserSession *session = userSession();
    // Without a session the flag is dropped, and the answer is still a success.
    if (session != nullptr)
        session->setIdleState(m_request.isIdleState());
    return new client_server_protocol::SetIdleStateResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
