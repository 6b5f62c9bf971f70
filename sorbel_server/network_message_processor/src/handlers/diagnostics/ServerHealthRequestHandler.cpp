#include "handlers/diagnostics/ServerHealthRequestHandler.h"

#include "SorbelServer.h"
#include "SorbelServerHealthProbe.h"
#include "TcpConnectionPool.h"
#include "diagnostics/ServerHealthResponse.h"
#include "session/UserSessionPool.h"

#include <QCoreApplication>
#include <QDateTime>

namespace network_message_processor_impl {

namespace {

constexpr qint16 ServerHealthProtocolVersion = 21;

} // namespace

ServerHealthRequestHandler::ServerHealthRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *ServerHealthRequestHandler::handle()
{
    SorbelServer *sorbelServer = server();
    const SorbelServerHealth health = sorbelServer->healthProbe() != nullptr
        ? sorbelServer->healthProbe()->healthSample()
        : SorbelServerHealth();
    const qint64 uptimeInMillis
        = QDateTime::currentMSecsSinceEpoch() - sorbelServer->startTimestampInMillis();
    const qint32 connectionCount = sorbelServer->tcpConnectionPool() != nullptr
        ? sorbelServer->tcpConnectionPool()->connectionCount()
        : 0;
    const qint32 sessionCount = sorbelServer->userSessionPool() != nullptr
        ? qint32(sorbelServer->userSessionPool()->userSessionCount())
        : 0;
    return new client_server_protocol::ServerHealthResponse(m_request.requestId(), health,
        QCoreApplication::applicationVersion(), ServerHealthProtocolVersion, ServerHealthProtocolVersion,
        uptimeInMillis, connectionCount, sessionCount);
}

} // namespace network_message_processor_impl
