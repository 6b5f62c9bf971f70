#include "PresenceTestSupport.h"

#include "Engine.h"
#include "RoomEngine.h"
#include "ServerCoreTestSupport.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "serialization/DataFrame.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"

#include <QDateTime>

#include <algorithm>

#include <gtest/gtest.h>

namespace presence_test {

namespace {

// The request id of the marker that settle sends; the server answers no ping here.
constexpr qint32 presenceTestMarkerRequestId = 0x7E57;

bool isPresenceTestMarker(const client_server_protocol::NetworkMessage &message)
{
    return message.type() == client_server_protocol::NetworkMessageType::TcpPingResponse
        && static_cast<const client_server_protocol::TcpPingResponse &>(message).requestId()
        == presenceTestMarkerRequestId;
}

} // namespace

PresenceTestServer::PresenceTestServer(const QString &folder)
    : PresenceTestServer(folder, Settings())
{ }

PresenceTestServer::PresenceTestServer(
    const QString &folder, const Settings &settings, const BeforeFirstTurn &beforeFirstTurn)
    : m_folder(folder)
    , m_settings(settings)
{
    start(beforeFirstTurn);
}

PresenceTestServer::~PresenceTestServer()
{
    stop();
}

void PresenceTestServer::restart(const BeforeFirstTurn &beforeFirstTurn)
{
    stop();
    start(beforeFirstTurn);
}

void PresenceTestServer::start(const BeforeFirstTurn &beforeFirstTurn)
{
    m_engine = std::make_unique<server_core_test::TestEngine>(m_folder + QStringLiteral("/storage"));
    server_core_test::storeSelfSigned(m_engine->engine(), QStringLiteral("server"));
    m_engine->finishTurn();

    SorbelServerConfig config(HostPort(QStringLiteral("127.0.0.1"), 0), SslArgs(), false,
        m_folder + QStringLiteral("/storage/attachments"), m_settings.webApiSessionTimeoutInSec,
        m_settings.mobileSessionTimeoutInSec);
    // Pushes, if any were due, would go to a closed loopback port.
    const QString nowhere = QStringLiteral("https://127.0.0.1:9");
    config.pushNotificationSenderSettings.pushTokenServiceOrigin.clear();
    config.pushNotificationSenderSettings.fcmOrigin = nowhere;
    config.pushNotificationSenderSettings.apnsProductionOrigin = nowhere;
    config.pushNotificationSenderSettings.apnsDevelopmentOrigin = nowhere;
    m_server = std::make_unique<SorbelServer>(config, m_engine->engine());
    if (beforeFirstTurn)
        beforeFirstTurn(m_server.get());
    m_server->restartTcpUdpListeners();
    EXPECT_NE(port(), 0) << "the test server does not listen";
}

void PresenceTestServer::stop()
{
    m_server.reset();
    m_engine.reset();
}

Engine *PresenceTestServer::engine() const
{
    return m_engine->engine();
}

UserSessionPool *PresenceTestServer::pool() const
{
    return m_server->userSessionPool();
}

quint16 PresenceTestServer::port() const
{
    return m_server->listeningHostPort().port();
}

QString PresenceTestServer::databasePath() const
{
    return m_folder + QStringLiteral("/storage/database.db");
}

void PresenceTestServer::finishTurn()
{
    m_engine->finishTurn();
}

void PresenceTestServer::createUser(qint64 userId, bool isAdmin)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    engine()->userEngine()->createUser(User(userId, QStringLiteral("user%1").arg(userId),
        QStringLiteral("hash"), UserStatus::Active, isAdmin, UserProperties(), now, now));
}

void PresenceTestServer::createRoom(qint64 roomId, const QList<qint64> &memberIds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserToRoomRelationSet members;
    for (const qint64 userId : memberIds)
        members.insert(UserToRoomRelation(userId, roomId, {}));
    engine()->roomEngine()->createRoom(
        Room(roomId, RoomType::Public, QStringLiteral("room%1").arg(roomId), RoomProperties(), now, now),
        members);
}

UserSession *PresenceTestServer::createSession(
    qint64 userId, const ClientType &clientType, const QString &clientDeviceToken)
{
    return pool()->createUserSession(userId, UserSession::newUserSessionId(), clientType, clientDeviceToken,
        QString(), QByteArray(), false);
}

PresenceTestClient::PresenceTestClient(PresenceTestServer *server)
    : m_socket(std::make_unique<QSslSocket>())
{
    TcpConnectionPool *connectionPool = server->server()->tcpConnectionPool();
    const QMetaObject::Connection created
        = QObject::connect(connectionPool, &TcpConnectionPool::connectionCreated, connectionPool,
            [this](TcpConnection *connection) { m_connection = connection; });

    m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    QObject::connect(m_socket.get(), &QSslSocket::readyRead, m_socket.get(), [this] { collect(); });
    m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->port());
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_socket->isEncrypted(); }, 10000))
        << "no TLS connection to the server";
    // The frame signature makes the listener hand the socket to the connection pool.
    m_socket->write(
        DataFrame(client_server_protocol::TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray());
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return !m_connection.isNull(); }, 10000))
        << "the server made no connection of the client";
    QObject::disconnect(created);
}

PresenceTestClient::~PresenceTestClient()
{
    m_socket->abort();
}

void PresenceTestClient::bindTo(UserSession *session)
{
    ASSERT_FALSE(m_connection.isNull());
    m_connection->setClientProtocolVersion(21);
    m_connection->setUserSessionId(session->userSessionId());
}

void PresenceTestClient::disconnectFromServer()
{
    m_socket->disconnectFromHost();
}

QList<QSharedPointer<client_server_protocol::NetworkMessage>> PresenceTestClient::takeNew(
    const QList<client_server_protocol::NetworkMessageType> &types)
{
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> result;
    for (qsizetype i = m_taken; i < m_received.size(); ++i) {
        if (types.contains(m_received.at(i)->type()))
            result.append(m_received.at(i));
    }
    m_taken = m_received.size();
    return result;
}

void PresenceTestClient::collect()
{
    m_buffer += m_socket->readAll();
    for (;;) {
        const DataFrame frame = DataFrame::readFrom(&m_buffer, 64 * 1024 * 1024);
        if (frame.isNull())
            return;
        client_server_protocol::NetworkMessage *message
            = client_server_protocol::NetworkMessage::createFromByteArray(frame.data());
        EXPECT_NE(message, nullptr) << "the server sent a frame that does not decode";
        if (message != nullptr)
            m_received.append(QSharedPointer<client_server_protocol::NetworkMessage>(message));
    }
}

bool settle(const std::vector<PresenceTestClient *> &clients, int quietMillis)
{
    test_support::runEventLoopFor(quietMillis);
    const auto markerCount = [](const PresenceTestClient *client) {
        return std::count_if(client->received().begin(), client->received().end(),
            [](const auto &message) { return isPresenceTestMarker(*message); });
    };
    std::vector<qsizetype> expected;
    for (PresenceTestClient *client : clients) {
        expected.push_back(markerCount(client) + 1);
        if (client->connection() == nullptr)
            return false;
        client->connection()->sendToClient(
            client_server_protocol::TcpPingResponse(presenceTestMarkerRequestId, 0, 0));
    }
    return test_support::runEventLoopUntil([&] {
        for (size_t i = 0; i < clients.size(); ++i) {
            if (markerCount(clients[i]) < expected[i])
                return false;
        }
        return true;
    });
}

} // namespace presence_test
