/*
 * Opens a real TLS connection to a server in the same process, then binds it to a session by
 * calling the server's objects directly instead of sending a login. The ping makes the server
 * announce its connection object, which the binding needs, so the steps cannot be reordered.
 */
#include "BenchmarkFrameClient.h"

#include "BenchmarkSupport.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "diagnostics/TcpPingRequest.h"
#include "serialization/DataFrame.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

namespace benchmark_support {

BenchmarkFrameClient connectFrameClient(SorbelServer *server, qint64 userId,
    BenchmarkFrameClient::Incoming incoming, const std::function<void(UserSession *)> &prepareSession)
{
    BenchmarkFrameClient client;
    client.socket = std::make_unique<QSslSocket>();
    TcpConnection **created = &client.connection;
    // Watching starts before connecting, so that the announcement cannot be missed.
    const QMetaObject::Connection watch
        = QObject::connect(server->tcpConnectionPool(), &TcpConnectionPool::connectionCreated,
            [created](TcpConnection *connection) { *created = connection; });
    QSslSocket *socket = client.socket.get();
    socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    if (incoming == BenchmarkFrameClient::Incoming::Dropped)
        QObject::connect(socket, &QSslSocket::readyRead, socket, [socket] { socket->readAll(); });
    socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->listeningHostPort().port());
    spinUntil([socket] { return socket->isEncrypted(); });
    socket->write(
        DataFrame(client_server_protocol::TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray());
    spinUntil([created] { return *created != nullptr; });
    // The watcher writes into a local variable, and a later client's connection would overwrite
    // this one's, so it must end here.
    QObject::disconnect(watch);
    client.session = server->userSessionPool()->createUserSession(userId, UserSession::newUserSessionId(),
        ClientType::LinuxDesktop, QString(), QString(), QByteArray(), false);
    // Runs before the connection carries the session's id, so the session is prepared by the time
    // the two are bound.
    if (prepareSession)
        prepareSession(client.session);
    client.connection->setClientProtocolVersion(21);
    client.connection->setUserSessionId(client.session->userSessionId());
    if (incoming == BenchmarkFrameClient::Incoming::ReadByCaller) {
        // The condition never holds, so this runs for the full 100 ms, giving the ping's answer
        // time to arrive and be discarded.
        spinUntil([] { return false; }, 100);
        socket->readAll();
    }
    return client;
}

} // namespace benchmark_support
