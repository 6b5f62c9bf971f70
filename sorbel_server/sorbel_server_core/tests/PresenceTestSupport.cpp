/*
 * Runs a real server core on a loopback port for tests and gives them a way to know that its
 * output has arrived. Starting builds the engine first and then the server on top of it, and
 * stopping takes them down in reverse, so a restart gets new objects over the same folder. Most
 * other methods forward to the engine or server currently held, so they need a started server. The
 * settle function works from the client side, counting marker messages among those each client has
 * received.
 */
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

// The type is checked before the cast, since only a TcpPingResponse may be read as one; the
// request id then tells the marker from other ping responses.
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

// Folder and settings carry over, but a pointer taken earlier from server() dangles afterwards,
// and port() may give a different number.
void PresenceTestServer::restart(const BeforeFirstTurn &beforeFirstTurn)
{
    stop();
    start(beforeFirstTurn);
}

void PresenceTestServer::start(const BeforeFirstTurn &beforeFirstTurn)
{
    m_engine = server_core_test::engineWithStoredCertificate(
        m_folder + QStringLiteral("/storage"), QStringLiteral("server"));

    // Port 0 lets the system pick a free port, so the real number is known only once the listeners
    // are up.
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
    // The hook has to run before anything here turns the event loop, while the server exists but
    // does not listen yet.
    if (beforeFirstTurn)
        beforeFirstTurn(m_server.get());
    m_server->restartTcpUdpListeners();
    EXPECT_NE(port(), 0) << "the test server does not listen";
}

void PresenceTestServer::stop()
{
    // The server was built with a raw pointer to the engine, so it must go first. A second call
    // does nothing, which lets the destructor follow an explicit stop().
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

// Built from the folder alone, so it also works after stop().
QString PresenceTestServer::databasePath() const
{
    return m_folder + QStringLiteral("/storage/database.db");
}

SQLiteDatabase *PresenceTestServer::database() const
{
    return m_engine->database();
}

void PresenceTestServer::finishTurn()
{
    m_engine->finishTurn();
}

void PresenceTestServer::createUser(qint64 userId, bool isAdmin)
{
    user_session_test::createTestUser(engine(), userId, isAdmin);
}

void PresenceTestServer::createRoom(qint64 roomId, const QList<qint64> &memberIds)
{
    user_session_test::createTestRoom(engine(), roomId, memberIds);
}

UserSession *PresenceTestServer::createSession(
    qint64 userId, const ClientType &clientType, const QString &clientDeviceToken)
{
    return user_session_test::createTestSession(pool(), userId, clientType, clientDeviceToken);
}

bool settle(const std::vector<PresenceTestClient *> &clients, int quietMillis)
{
    // The marker only proves the arrival of what was sent before it, so work the server does in
    // later turns gets this time to happen first.
    test_support::runEventLoopFor(quietMillis);
    const auto markerCount = [](const PresenceTestClient *client) {
        return std::count_if(client->received().begin(), client->received().end(),
            [](const auto &message) { return isPresenceTestMarker(*message); });
    };
    std::vector<qsizetype> expected;
    for (PresenceTestClient *client : clients) {
        // Markers of earlier calls stay in the received list, so the target is relative: a client
        // that already holds two waits for a third.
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
