#include "handlers/diagnostics/TcpPingRequestHandler.h"

#include "SorbelServer.h"
#include "TcpConnection.h"
#include "diagnostics/TcpPingResponse.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDateTime>
#include <QDebug>

namespace network_message_processor_impl {

TcpPingRequestHandler::TcpPingRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *TcpPingRequestHandler::handle()
{
    auto *response = new client_server_protocol::TcpPingResponse(
        m_request.requestId(), m_request.clientTimestampUtcInMillis(), QDateTime::currentMSecsSinceEpoch());

    const TcpConnection *tcpConnection = connection();
    const QByteArray boundUserSessionId
        = tcpConnection != nullptr ? tcpConnection->userSessionId() : QByteArray();
    // Before login nothing is recorded.
    if (!boundUserSessionId.isEmpty()) {
        UserSession *session = server()->userSessionPool()->userSessionByUserSessionId(boundUserSessionId);
        if (session != nullptr) {
            session->appendPingTime(m_request.previousRoundTripTimeInMillis());
        } else {
            // The session id is a secret: its hash stands for it.
            qCritical().noquote() << QStringLiteral("UserSession not found by userSessionId=")
                    + QString::fromLatin1(UserSession::hashOfUserSessionId(boundUserSessionId).toHex());
        }
    }
    return response;
}

} // namespace network_message_processor_impl
