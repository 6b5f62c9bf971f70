/*
 * Keeps the VoIP device token from the request on the requester's session. A request without a
 * session stores nothing and gets the same answer.
 */
#include "handlers/call/SetVoIPDeviceTokenRequestHandler.h"

#include "core/ResponseError.h"
#include "session/UserSession.h"

namespace network_message_processor_impl {

SetVoIPDeviceTokenRequestHandler::SetVoIPDeviceTokenRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetVoIPDeviceTokenRequestHandler::handle()
{
    UserSession *session = userSession();
    if (session != nullptr)
        session->setVoIpDeviceToken(m_request.voIPDeviceToken());
    return new client_server_protocol::SetVoIPDeviceTokenResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
