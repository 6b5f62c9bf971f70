/*
 * Forwards the room and its enabled users to the access keeper owned by the current session's
 * state, then acknowledges. The session is tested before its keeper, because either may be null;
 * in both cases the grants are left alone and the response is still returned.
 */
#include "handlers/presence/SetRemoteControlEnabledRequestHandler.h"

#include "core/ResponseError.h"
#include "remote_control/RemoteControlAccessKeeper.h"
#include "session/UserSession.h"

namespace network_message_processor_impl {

SetRemoteControlEnabledRequestHandler::SetRemoteControlEnabledRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetRemoteControlEnabledRequestHandler::handle()
{
    UserSession *session = userSession();
    if (session != nullptr && session->remoteControlAccessKeeper() != nullptr) {
        // A refusal (too many rooms with grants) is logged by the keeper and changes nothing.
        session->remoteControlAccessKeeper()->setRemoteControlEnabled(
            m_request.roomId(), m_request.enabledUserIds());
    }
    return new client_server_protocol::SetRemoteControlEnabledResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
