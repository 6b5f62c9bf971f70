// A storm of sessions: 1,000 users who share one room each get a session in one event-loop
// turn, as a restore of kept sessions or a burst of logins does. 100 of them are already
// connected over TLS (desktop sessions on loopback) and watch: each of the other 900 goes from
// Offline to Available, which every watcher hears of (90,000 presence events), and each watcher
// hears of its own user's new session (100 session events). Timed from the creation of the
// first session until every watcher has received all of it; the counters give the events sent.
//
// Beside it the floor: the same 90,100 events sent straight to the same 100 connections, with
// no sessions, presence derivation or recipient lookups, timed until they have arrived.
#if __has_include("session_info/UserSessionPreserver.h")

#include "BenchmarkSupport.h"

#include "Engine.h"
#include "EngineImpl.h"
#include "PresenceStatus.h"
#include "Room.h"
#include "RoomEngine.h"
#include "SQLiteDatabase.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionPool.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSessionInfo.h"
#include "UserToRoomRelationSet.h"
#include "diagnostics/TcpPingRequest.h"
#include "presence_status/PresenceStatusChangedEvent.h"
#include "serialization/DataFrame.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "user_session/UserSessionCreatedEvent.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int sessionStormUsers = 1000;
constexpr int sessionStormWatchers = 100;
constexpr qint64 sessionStormRoomId = 1;

// A TLS client on loopback that counts what it receives by message type; it reads only the
// type of each frame, so that its own cost stays small beside the server's.
class SessionStormClient
{
public:
    SessionStormClient(SorbelServer *server, quint16 port)
    {
        TcpConnectionPool *pool = server->tcpConnectionPool();
        const QMetaObject::Connection created = QObject::connect(pool, &TcpConnectionPool::connectionCreated,
            pool, [this](TcpConnection *c) { m_connection = c; });
        m_socket.setPeerVerifyMode(QSslSocket::VerifyNone);
        QObject::connect(&m_socket, &QSslSocket::readyRead, &m_socket, [this] { collect(); });
        m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
        benchmark_support::spinUntil([this] { return m_socket.isEncrypted(); }, 20000, 5);
        ping();
        benchmark_support::spinUntil([this] { return !m_connection.isNull(); }, 20000, 5);
        QObject::disconnect(created);
        // The server closes a connection that sends nothing for 45 s.
        QObject::connect(&m_pingTimer, &QTimer::timeout, &m_socket, [this] { ping(); });
        m_pingTimer.start(10000);
    }

    TcpConnection *connection() const { return m_connection; }
    qint64 count(client_server_protocol::NetworkMessageType type) const
    {
        return m_counts.value(type.value());
    }
    qint64 total() const { return m_total; }

private:
    void ping()
    {
        m_socket.write(
            DataFrame(client_server_protocol::TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray());
    }

    void collect()
    {
        m_buffer += m_socket.readAll();
        for (;;) {
            const DataFrame frame = DataFrame::readFrom(&m_buffer, 64 * 1024 * 1024);
            if (frame.isNull())
                return;
            const QByteArray &payload = frame.data();
            if (payload.size() < 2)
                continue;
            qint16 type = qint16(quint8(payload[0]) | (quint8(payload[1]) << 8));
            // A compressed message carries its real type after the marker.
            if (type == 0x7F00 && payload.size() >= 4)
                type = qint16(quint8(payload[2]) | (quint8(payload[3]) << 8));
            ++m_counts[type];
            ++m_total;
        }
    }

    QSslSocket m_socket;
    QTimer m_pingTimer;
    QPointer<TcpConnection> m_connection;
    QByteArray m_buffer;
    QMap<qint16, qint64> m_counts;
    qint64 m_total = 0;
};

// The engine over a fresh database with 1,000 users in one room, the server on 127.0.0.1 and
// the watchers connected and logged in.
class SessionStormWorld
{
public:
    SessionStormWorld()
    {
        benchmark_support::ensureApplication();
        m_storage = new StorageImpl(m_folder.filePath(QStringLiteral("database.db")));
        m_storage->database()->exec("PRAGMA synchronous = OFF");
        m_engine
            = std::make_unique<engine_impl::EngineImpl>(StorageCache::create(m_storage, nullptr), nullptr);
        UserToRoomRelationSet members;
        for (qint64 userId = 1; userId <= sessionStormUsers; ++userId) {
            m_engine->userEngine()->createUser(User(userId, QStringLiteral("user%1").arg(userId),
                User::hashPassword("p"), UserStatus::Active, false, UserProperties(), 1, 1));
            members.insert(UserToRoomRelation(userId, sessionStormRoomId, {}));
        }
        m_engine->roomEngine()->createRoom(
            Room(sessionStormRoomId, RoomType::Public, QStringLiteral("everybody"), RoomProperties(), 1, 1),
            members);
        finishTurn();

        SorbelServerConfig config(HostPort(QStringLiteral("127.0.0.1"), 0), SslArgs(), false,
            m_folder.filePath(QStringLiteral("attachments")), 1800, 604800);
        const QString nowhere = QStringLiteral("https://127.0.0.1:9");
        config.pushNotificationSenderSettings.fcmOrigin = nowhere;
        config.pushNotificationSenderSettings.apnsProductionOrigin = nowhere;
        config.pushNotificationSenderSettings.apnsDevelopmentOrigin = nowhere;
        benchmark_support::raiseConnectionLimits(&config);
        m_server = std::make_unique<SorbelServer>(config, m_engine.get());
        m_server->restartTcpUdpListeners();
        // The listener starts once the server has made its self-signed certificate.
        benchmark_support::spinUntil([&] { return !m_server->listeningHostPort().isNull(); }, 120000);
        const quint16 port = m_server->listeningHostPort().port();
        for (qint64 userId = 1; userId <= sessionStormWatchers; ++userId) {
            m_clients.push_back(std::make_unique<SessionStormClient>(m_server.get(), port));
            UserSession *session
                = m_server->userSessionPool()->createUserSession(userId, UserSession::newUserSessionId(),
                    ClientType::Windows, QString(), QString(), QByteArray(), false);
            m_clients.back()->connection()->setClientProtocolVersion(21);
            m_clients.back()->connection()->setUserSessionId(session->userSessionId());
        }
        // Each watcher hears of its own login and of those after it.
        benchmark_support::spinUntil(
            [this] {
                return countOfAll(client_server_protocol::NetworkMessageType::PresenceStatusChangedEvent)
                    >= sessionStormWatchers * (sessionStormWatchers + 1) / 2;
            },
            60000, 5);
        finishTurn();
    }

    ~SessionStormWorld()
    {
        m_clients.clear();
        m_server.reset();
        m_engine.reset();
    }

    SorbelServer *server() const { return m_server.get(); }
    const std::vector<std::unique_ptr<SessionStormClient>> &clients() const { return m_clients; }

    void finishTurn()
    {
        benchmark_support::spinUntil([this] { return !m_storage->database()->isInTransaction(); }, 20000, 5);
    }

    // What each client has received of the type so far.
    std::vector<qint64> counts(client_server_protocol::NetworkMessageType type) const
    {
        std::vector<qint64> result;
        for (const auto &client : m_clients)
            result.push_back(client->count(type));
        return result;
    }

    // Until every client has received that many more messages of the type than the counts
    // given; false after a minute.
    bool waitForEveryClient(
        client_server_protocol::NetworkMessageType type, const std::vector<qint64> &before, qint64 more)
    {
        return benchmark_support::spinUntil(
            [&] {
                for (size_t i = 0; i < m_clients.size(); ++i) {
                    if (m_clients[i]->count(type) < before[i] + more)
                        return false;
                }
                return true;
            },
            60000, 5);
    }

    qint64 countOfAll(client_server_protocol::NetworkMessageType type) const
    {
        qint64 sum = 0;
        for (const auto &client : m_clients)
            sum += client->count(type);
        return sum;
    }

private:
    QTemporaryDir m_folder;
    StorageImpl *m_storage = nullptr;
    std::unique_ptr<engine_impl::EngineImpl> m_engine;
    std::unique_ptr<SorbelServer> m_server;
    std::vector<std::unique_ptr<SessionStormClient>> m_clients;
};

SessionStormWorld &sessionStormWorld()
{
    static SessionStormWorld world;
    return world;
}

void BM_SessionStorm_1000SessionsInOneTurn(benchmark::State &state)
{
    using client_server_protocol::NetworkMessageType;
    SessionStormWorld &world = sessionStormWorld();
    UserSessionPool *pool = world.server()->userSessionPool();
    const qint64 changedUsers = sessionStormUsers - sessionStormWatchers;
    qint64 presenceEvents = 0;
    qint64 sessionEvents = 0;
    for (auto _ : state) {
        const qint64 presenceBefore = world.countOfAll(NetworkMessageType::PresenceStatusChangedEvent);
        const qint64 createdBefore = world.countOfAll(NetworkMessageType::UserSessionCreatedEvent);
        const std::vector<qint64> presenceCounts
            = world.counts(NetworkMessageType::PresenceStatusChangedEvent);
        const std::vector<qint64> createdCounts = world.counts(NetworkMessageType::UserSessionCreatedEvent);

        QElapsedTimer timer;
        timer.start();
        QList<QPointer<UserSession>> sessions;
        for (qint64 userId = 1; userId <= sessionStormUsers; ++userId) {
            sessions.append(pool->createUserSession(userId, UserSession::newUserSessionId(), ClientType::Web,
                QString(), QString(), QByteArray(), false));
        }
        const bool settled = world.waitForEveryClient(
                                 NetworkMessageType::PresenceStatusChangedEvent, presenceCounts, changedUsers)
            && world.waitForEveryClient(NetworkMessageType::UserSessionCreatedEvent, createdCounts, 1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!settled) {
            state.SkipWithError("the events did not arrive within a minute");
            break;
        }
        presenceEvents = world.countOfAll(NetworkMessageType::PresenceStatusChangedEvent) - presenceBefore;
        sessionEvents = world.countOfAll(NetworkMessageType::UserSessionCreatedEvent) - createdBefore;

        // The storm ends: every user but the watchers goes Offline again, untimed.
        for (const QPointer<UserSession> &session : sessions)
            delete session.data();
        world.waitForEveryClient(
            NetworkMessageType::PresenceStatusChangedEvent, presenceCounts, 2 * changedUsers);
        world.finishTurn();
    }
    state.counters["sessions"] = sessionStormUsers;
    state.counters["presence_events"] = double(presenceEvents);
    state.counters["session_events"] = double(sessionEvents);
}
BENCHMARK(BM_SessionStorm_1000SessionsInOneTurn)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// The floor: the same events to the same connections, sent straight.
void BM_SessionStorm_BareFanOutOfTheSameEvents(benchmark::State &state)
{
    using client_server_protocol::NetworkMessageType;
    SessionStormWorld &world = sessionStormWorld();
    TcpConnectionList connections;
    for (const auto &client : world.clients())
        connections.append(client->connection());
    const qint64 changedUsers = sessionStormUsers - sessionStormWatchers;
    for (auto _ : state) {
        const std::vector<qint64> presenceCounts
            = world.counts(NetworkMessageType::PresenceStatusChangedEvent);
        const std::vector<qint64> createdCounts = world.counts(NetworkMessageType::UserSessionCreatedEvent);

        QElapsedTimer timer;
        timer.start();
        for (qint64 userId = sessionStormWatchers + 1; userId <= sessionStormUsers; ++userId) {
            QMap<qint64, PresenceStatus> statuses;
            statuses.insert(userId, PresenceStatus::Available);
            connections.sendToAll(client_server_protocol::PresenceStatusChangedEvent(statuses));
        }
        for (TcpConnection *connection : connections) {
            connection->sendToClient(client_server_protocol::UserSessionCreatedEvent(
                UserSessionInfo(QByteArray(16, 'h'), 1, 0x7F000001, ClientType::Web)));
        }
        const bool settled = world.waitForEveryClient(
                                 NetworkMessageType::PresenceStatusChangedEvent, presenceCounts, changedUsers)
            && world.waitForEveryClient(NetworkMessageType::UserSessionCreatedEvent, createdCounts, 1);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!settled) {
            state.SkipWithError("the events did not arrive within a minute");
            break;
        }
    }
    state.counters["presence_events"] = double(changedUsers * sessionStormWatchers);
    state.counters["session_events"] = double(sessionStormWatchers);
}
BENCHMARK(BM_SessionStorm_BareFanOutOfTheSameEvents)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace

#endif
