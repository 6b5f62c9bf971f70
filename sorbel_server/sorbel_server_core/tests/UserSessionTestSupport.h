#pragma once

#include "ClientType.h"
#include "PushNotificationSenderSettings.h"
#include "TcpConnection.h"
#include "core/NetworkMessage.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSharedPointer>
#include <QSslSocket>
#include <QString>
#include <QStringList>

#include <memory>

class Engine;
class SorbelServer;
class SQLiteDatabase;
class UserSession;
class UserSessionPool;

namespace server_core_test {
class TestEngine;
}

namespace user_session_test {

// A user named "user<id>", made through the engine.
void createTestUser(Engine *engine, qint64 userId, bool isAdmin = false);
// A public room "room<id>" with these members.
void createTestRoom(Engine *engine, qint64 roomId, const QList<qint64> &memberIds);

// Runs the event loop until count turns have passed: each turn is a queued call posted by the
// one before, so by the last one everything that was posted or due when this began has run.
bool passTurns(int count);
// A session as the login makes it.
UserSession *createTestSession(UserSessionPool *pool, qint64 userId, const ClientType &clientType,
    const QString &clientDeviceToken = {});

// A server core listening on 127.0.0.1 (port chosen by the system) over a real engine in the
// given folder, with users and rooms made through the engine.
class SessionTestServer
{
public:
    explicit SessionTestServer(const QString &folder, int webApiSessionTimeoutInSec = 1800,
        int mobileSessionTimeoutInSec = 604800,
        const PushNotificationSenderSettings &pushSettings = PushNotificationSenderSettings());
    ~SessionTestServer();

    SorbelServer *server() const { return m_server.get(); }
    Engine *engine() const;
    // The storage's connection to the database file.
    SQLiteDatabase *database() const;
    UserSessionPool *pool() const;
    quint16 port() const;

    // A user named "user<id>".
    void createUser(qint64 userId, bool isAdmin = false);
    // A public room with these members.
    void createRoom(qint64 roomId, const QList<qint64> &memberIds);
    // A session as the login makes it.
    UserSession *createSession(
        qint64 userId, const ClientType &clientType, const QString &clientDeviceToken = {});

private:
    std::unique_ptr<server_core_test::TestEngine> m_engine;
    std::unique_ptr<SorbelServer> m_server;
};

// A frame-protocol client over TLS on loopback. Its first frame makes the server create the
// connection, which the client then knows; bindTo ties it to a session as a login does.
// Collects what the server sends.
class SessionTestClient
{
public:
    explicit SessionTestClient(SessionTestServer *server);
    // A client of any listening server core.
    explicit SessionTestClient(SorbelServer *server);
    virtual ~SessionTestClient();

    // Null once the server has destroyed it.
    TcpConnection *connection() const { return m_connection; }
    // The handshake's protocol version and the session id, as the handshake and the login
    // handlers store them.
    void bindTo(UserSession *session);

    const QList<QSharedPointer<client_server_protocol::NetworkMessage>> &received() const
    {
        return m_received;
    }
    // The messages of the type received so far.
    int countOf(client_server_protocol::NetworkMessageType type) const;
    // The keys of the UDP key events received so far, in order.
    QList<QByteArray> receivedUdpCryptKeys() const;
    bool waitForReceived(int count, int timeoutMs = 30000);
    bool isConnected() const;
    bool waitDisconnected(int timeoutMs = 30000);
    // Closes the client's end; the server's connection goes once it notices.
    void disconnectFromServer();
    // The messages received since the previous call that are of one of the types.
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> takeNew(
        const QList<client_server_protocol::NetworkMessageType> &types);

private:
    void collect();

    std::unique_ptr<QSslSocket> m_socket;
    QPointer<TcpConnection> m_connection;
    QByteArray m_buffer;
    QList<QSharedPointer<client_server_protocol::NetworkMessage>> m_received;
    qsizetype m_taken = 0;
};

// Records the pool's signals in the order they come, by name.
class PoolSignalRecorder : public QObject
{
public:
    explicit PoolSignalRecorder(UserSessionPool *pool);

    struct Entry
    {
        QString signal;
        UserSession *session = nullptr;
    };
    const QList<Entry> &entries() const { return m_entries; }
    // The names of the signals of one session (all sessions when null), in order.
    QStringList signalsOf(UserSession *session = nullptr) const;
    void clear() { m_entries.clear(); }

private:
    void record(const QString &signal, UserSession *session);

    QList<Entry> m_entries;
};

} // namespace user_session_test
