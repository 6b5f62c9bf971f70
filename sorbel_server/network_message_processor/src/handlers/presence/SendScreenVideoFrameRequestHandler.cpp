/*
 * Wraps the received frame in an event naming the room and the sender, sends it to the room's
 * connections and then answers the request. The sender's id comes from the session; without a
 * session nothing is relayed, but the response is still returned.
 */
#include "handlers/presence/SendScreenVideoFrameRequestHandler.h"

#include "core/ResponseError.h"
#include "screen_sharing_and_remote_control/ScreenVideoFrameEvent.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"

namespace network_message_processor_impl {

SendScreenVideoFrameRequestHandler::SendScreenVideoFrameRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SendScreenVideoFrameRequestHandler::handle()
{
    const UserSession *session = userSession();
    if (session != nullptr) {
        const client_server_protocol::ScreenVideoFrameEvent event(
            m_request.roomId(), session->userId(), m_request.screenVideoFrameData());
        TcpConnectionList targets = TcpConnectionFinder(server()).connectionsByRoomId(m_request.roomId());
        // Removal goes by session id, not user id, so other sessions of the same user stay among
        // the targets.
        if (!session->userSessionDiagnosticSettings().isScreenSharingEchoEnabled())
            targets.removeAllByUserSessionId(session->userSessionId());
        targets.sendToAll(event);
    }
    return new client_server_protocol::SendScreenVideoFrameResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
