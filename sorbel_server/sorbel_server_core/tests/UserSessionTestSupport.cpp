/*
 * Runs a real server core and TLS clients inside a test's event loop, with helpers that put users,
 * rooms and sessions straight into the engine and the session pool. SessionTestServer owns the
 * engine and the server built on it, and listens once constructed. SessionTestClient then connects
 * to that port and sends a ping; bindTo has to follow before its connection carries a session id.
 * Incoming bytes pass through collect() into one growing message list, which the counting, waiting
 * and taking methods share. Bytes arrive only while the event loop runs, so a test must wait
 * through these helpers rather than block.
 */
#include "UserSessionTestSupport.h"

#include "Engine.h"
#include "RoomEngine.h"
#include "ServerCoreTestSupport.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "UserEngine.h"
#include "UserToRoomRelationSet.h"
#include "diagnostics/TcpPingRequest.h"
#include "serialization/DataFrame.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "test_support/EventLoopWaiter.h"
#include "user_session/UdpCryptKeyChangedEvent.h"

#include <QDateTime>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace user_session_test {

bool passTurns(int count)
{
    int passed = 0;
    // Receiver of the queued calls. Its destruction on return drops a call still pending after a
    // timeout, which would otherwise touch the locals captured by reference.
    QObject context;
    std::function<void()> pass = [&] {
        // With count 3 the calls raise passed to 1, 2 and 3; the first two post a successor and
        // the third does not.
        if (++passed < count)
            QMetaObject::invokeMethod(&context, pass, Qt::QueuedConnection);
    };
    QMetaObject::invokeMethod(&context, pass, Qt::QueuedConnection);
    return test_support::runEventLoopUntil([&] { return passed >= count; });
}

SessionTestServer::SessionTestServer(const QString &folder, int webApiSessionTimeoutInSec,
    int mobileSessionTimeoutInSec, const PushNotificationSenderSettings &pushSettings)
    : m_engine(server_core_test::engineWithStoredCertificate(
        folder + QStringLiteral("/storage"), QStringLiteral("server")))
{
    SorbelServerConfig config(HostPort(QStringLiteral("127.0.0.1"), 0), SslArgs(), false,
        folder + QStringLiteral("/storage/attachments"), webApiSessionTimeoutInSec,
        mobileSessionTimeoutInSec);
    // Has to be set before the server is constructed from config below.
    config.pushNotificationSenderSettings = pushSettings;
    m_server = std::make_unique<SorbelServer>(config, m_engine->engine());
    m_server->restartTcpUdpListeners();
    // A constructor cannot use the ASSERT macros, so a failure is recorded here and the test runs
    // on.
    EXPECT_NE(port(), 0) << "the test server does not listen";
}

SessionTestServer::~SessionTestServer()
{
    // The server was given a raw pointer to the engine, so it has to go first.
    m_server.reset();
    m_engine.reset();
}

Engine *SessionTestServer::engine() const
{
    return m_engine->engine();
}

SQLiteDatabase *SessionTestServer::database() const
{
    return m_engine->database();
}

UserSessionPool *SessionTestServer::pool() const
{
    return m_server->userSessionPool();
}

quint16 SessionTestServer::port() const
{
    return m_server->listeningHostPort().port();
}

void createTestUser(Engine *engine, qint64 userId, bool isAdmin)
{
    // Read once, so that both timestamps of the user are equal.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    engine->userEngine()->createUser(User(userId, QStringLiteral("user%1").arg(userId),
        QStringLiteral("hash"), UserStatus::Active, isAdmin, UserProperties(), now, now));
}

void createTestRoom(Engine *engine, qint64 roomId, const QList<qint64> &memberIds)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    UserToRoomRelationSet members;
    for (const qint64 userId : memberIds)
        members.insert(UserToRoomRelation(userId, roomId, {}));
    engine->roomEngine()->createRoom(
        Room(roomId, RoomType::Public, QStringLiteral("room%1").arg(roomId), RoomProperties(), now, now),
        members);
}

// Each call takes a new session id, so two calls for one user ask the pool for two distinct
// sessions.
UserSession *createTestSession(
    UserSessionPool *pool, qint64 userId, const ClientType &clientType, const QString &clientDeviceToken)
{
    return pool->createUserSession(userId, UserSession::newUserSessionId(), clientType, clientDeviceToken,
        QString(), QByteArray(), false);
}

void SessionTestServer::createUser(qint64 userId, bool isAdmin)
{
    createTestUser(engine(), userId, isAdmin);
}

void SessionTestServer::createRoom(qint64 roomId, const QList<qint64> &memberIds)
{
    createTestRoom(engine(), roomId, memberIds);
}

UserSession *SessionTestServer::createSession(
    qint64 userId, const ClientType &clientType, const QString &clientDeviceToken)
{
    return createTestSession(pool(), userId, clientType, clientDeviceToken);
}

SessionTestClient::SessionTestClient(SessionTestServer *server)
    : SessionTestClient(server->server())
{ }

// Subscribes to the pool before connecting, so the creation signal cannot be missed. The next
// connection the pool creates is taken as this client's, whoever caused it, so clients have to be
// constructed one after another.
SessionTestClient::SessionTestClient(SorbelServer *server)
    : m_socket(std::make_unique<QSslSocket>())
{
    TcpConnectionPool *connectionPool = server->tcpConnectionPool();
    const QMetaObject::Connection created
        = QObject::connect(connectionPool, &TcpConnectionPool::connectionCreated, connectionPool,
            [this](TcpConnection *connection) { m_connection = connection; });

    m_socket->setPeerVerifyMode(QSslSocket::VerifyNone);
    // Connected before the handshake so that no early data is missed; the socket is also the
    // context, which ends this connection along with it.
    QObject::connect(m_socket.get(), &QSslSocket::readyRead, m_socket.get(), [this] { collect(); });
    m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), server->listeningHostPort().port());
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return m_socket->isEncrypted(); }, 60000))
        << "no TLS connection to the server";
    // The frame signature makes the listener hand the socket to the connection pool.
    m_socket->write(
        DataFrame(client_server_protocol::TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray());
    EXPECT_TRUE(test_support::runEventLoopUntil([this] { return !m_connection.isNull(); }, 60000))
        << "the server made no connection of the client";
    // The lambda holds a plain this and its context is the pool, not the client. Left connected,
    // it would replace m_connection when a later client connects, and would outlive this object.
    QObject::disconnect(created);
}

SessionTestClient::~SessionTestClient()
{
    // m_socket is declared first and so destroyed last, after the buffer and list that collect()
    // writes to. Aborting here closes it while they still exist.
    m_socket->abort();
}

void SessionTestClient::bindTo(UserSession *session)
{
    // A failed ASSERT returns from this method only; the caller carries on with an unbound client.
    ASSERT_FALSE(m_connection.isNull());
    m_connection->setClientProtocolVersion(21);
    m_connection->setUserSessionId(session->userSessionId());
}

// Counts over the whole history; takeNew does not remove messages, so it has no effect on the
// result.
int SessionTestClient::countOf(client_server_protocol::NetworkMessageType type) const
{
    return int(std::count_if(m_received.begin(), m_received.end(),
        [type](const auto &message) { return message->type() == type; }));
}

QList<QByteArray> SessionTestClient::receivedUdpCryptKeys() const
{
    QList<QByteArray> keys;
    for (const auto &message : m_received) {
        // The type check is what makes the static_cast below valid.
        if (message->type() == client_server_protocol::NetworkMessageType::UdpCryptKeyChangedEvent)
            keys.append(
                static_cast<const client_server_protocol::UdpCryptKeyChangedEvent &>(*message).udpCryptKey());
    }
    return keys;
}

// The count is a total of messages of any type since construction, not of further ones: after 5
// received, waiting for two more takes a count of 7.
bool SessionTestClient::waitForReceived(int count, int timeoutMs)
{
    return test_support::runEventLoopUntil([this, count] { return m_received.size() >= count; }, timeoutMs);
}

// Already false while the socket is closing, whereas waitDisconnected waits until it is fully
// unconnected.
bool SessionTestClient::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

bool SessionTestClient::waitDisconnected(int timeoutMs)
{
    return test_support::runEventLoopUntil(
        [this] { return m_socket->state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

void SessionTestClient::disconnectFromServer()
{
    // Returns before the close is complete, and lets pending writes go out first, unlike the abort
    // in the destructor.
    m_socket->disconnectFromHost();
}

QList<QSharedPointer<client_server_protocol::NetworkMessage>> SessionTestClient::takeNew(
    const QList<client_server_protocol::NetworkMessageType> &types)
{
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> result;
    for (qsizetype i = m_taken; i < m_received.size(); ++i) {
        if (types.contains(m_received.at(i)->type()))
            result.append(m_received.at(i));
    }
    // Moves past the skipped messages too. If types A, B, A have arrived, takeNew({A}) returns two
    // messages and a following takeNew({B}) returns none.
    m_taken = m_received.size();
    return result;
}

void SessionTestClient::collect()
{
    // Appended rather than replaced, because a read may end in the middle of a frame; the rest of
    // that frame comes with a later readyRead.
    m_buffer += m_socket->readAll();
    // One read can hold several frames, so frames are taken until readFrom yields a null one.
    for (;;) {
        const DataFrame frame = DataFrame::readFrom(&m_buffer, 64 * 1024 * 1024);
        if (frame.isNull())
            return;
        client_server_protocol::NetworkMessage *message
            = client_server_protocol::NetworkMessage::createFromByteArray(frame.data());
        EXPECT_NE(message, nullptr) << "the server sent a frame that does not decode";
        // An undecodable frame fails the test but is not stored, so the other methods can
        // dereference the entries without a check. The shared pointer takes over the raw message.
        if (message != nullptr)
            m_received.append(QSharedPointer<client_server_protocol::NetworkMessage>(message));
    }
}

PoolSignalRecorder::PoolSignalRecorder(UserSessionPool *pool)
{
    // Generic in the signal, as long as its first argument can be passed as a UserSession pointer.
    // With this as context, the connections end when the recorder is destroyed.
    const auto watch = [this, pool](auto signal, const QString &name) {
        connect(pool, signal, this, [this, name](UserSession *session) { record(name, session); });
    };
    // These short names, not the signals' own, are what signalsOf returns and tests compare
    // against.
    watch(&UserSessionPool::userSessionCreated, QStringLiteral("created"));
    watch(&UserSessionPool::userSessionIsAboutToBeDestroyed, QStringLiteral("isAboutToBeDestroyed"));
    watch(&UserSessionPool::userSessionIdleStateChanged, QStringLiteral("idleState"));
    watch(&UserSessionPool::userSessionUserIntercomSummaryChanged, QStringLiteral("intercomSummary"));
    watch(&UserSessionPool::userSessionDiagnosticSettingsChanged, QStringLiteral("diagnosticSettings"));
    watch(&UserSessionPool::userSessionUdpCryptKeyChanged, QStringLiteral("udpCryptKey"));
    watch(&UserSessionPool::userSessionClientDeviceTokenChanged, QStringLiteral("clientDeviceToken"));
    watch(&UserSessionPool::userSessionVoIpDeviceTokenChanged, QStringLiteral("voIpDeviceToken"));
    watch(&UserSessionPool::userSessionPushNotificationEncryptionKeyChanged,
        QStringLiteral("pushNotificationEncryptionKey"));
    watch(&UserSessionPool::userPushNotificationOptionsChanged, QStringLiteral("pushNotificationOptions"));
    watch(
        &UserSessionPool::lastConnectionForUserSessionIsAboutToBeDestroyed, QStringLiteral("lastConnection"));
}

QStringList PoolSignalRecorder::signalsOf(UserSession *session) const
{
    QStringList names;
    for (const Entry &entry : m_entries) {
        // The pointer is only compared, not followed, so a session's entries can still be asked
        // for by its old address after it is destroyed.
        if (session == nullptr || entry.session == session)
            names.append(entry.signal);
    }
    return names;
}

void PoolSignalRecorder::record(const QString &signal, UserSession *session)
{
    m_entries.append({signal, session});
}

} // namespace user_session_test
