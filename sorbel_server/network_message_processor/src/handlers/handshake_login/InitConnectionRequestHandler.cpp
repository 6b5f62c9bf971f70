/*
 * Checks that the connection is still unbound, then looks up the session the client names, and
 * binds the two only when both checks pass. Each refusal returns before the binding, so a failed
 * attempt leaves the connection as it was.
 */
#include "handlers/handshake_login/InitConnectionRequestHandler.h"

#include "SorbelServer.h"
#include "TcpConnection.h"
#include "handshake_login_logout/InitConnectionResponse.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDebug>

namespace network_message_processor_impl {

InitConnectionRequestHandler::InitConnectionRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *InitConnectionRequestHandler::handle()
{
    using client_server_protocol::InitConnectionResponse;

    TcpConnection *tcpConnection = connection();
    // Tested first, so a bound connection is refused whatever session id it sends, its own
    // included.
    if (tcpConnection != nullptr && !tcpConnection->userSessionId().isEmpty()) {
        // The connection keeps acting for the session it has.
        qWarning() << "Connection initialisation refused on a connection that already has a user session";
        return new InitConnectionResponse(
            m_request.requestId(), InitConnectionResponse::Status::UnknownError);
    }

    // An empty id skips the lookup and is answered like an unknown one.
    UserSession *session = m_request.userSessionId().isEmpty()
        ? nullptr
        : server()->userSessionPool()->userSessionByUserSessionId(m_request.userSessionId());
    if (session == nullptr)
        return new InitConnectionResponse(
            m_request.requestId(), InitConnectionResponse::Status::NoSuchUserSessionError);

    // Without a connection the answer is still Success, as the session exists; there is just
    // nothing to bind.
    if (tcpConnection != nullptr)
        tcpConnection->setUserSessionId(session->userSessionId());
    return new InitConnectionResponse(m_request.requestId(), InitConnectionResponse::Status::Success);
}

} // namespace network_message_processor_impl
