#include "ServerCoreTestSupport.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "diagnostics/PeerLogLimiter.h"
#include "diagnostics/TcpPingRequest.h"
#include "listener/TcpListener.h"
#include "serialization/DataFrame.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

using client_server_protocol::TcpPingRequest;

// A plain client from the given loopback address that sends nothing: it stays in detection.
std::unique_ptr<QTcpSocket> limitsTestSilentClient(const QString &fromAddress, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(socket->bind(QHostAddress(fromAddress)));
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

bool limitsTestClosedByServer(QTcpSocket *socket)
{
    return test_support::runEventLoopUntil(
        [socket] { return socket->state() == QAbstractSocket::UnconnectedState; }, 60000);
}

qsizetype limitsTestCount(const test_support::LogCapture &log, const QString &fragment)
{
    return log.linesContaining(fragment).size();
}

// Sockets in detection are limited per address, loopback included; one Warning per address
// tells it; a socket that leaves detection frees its place. (How peers share the pool in all:
// UndecidedSocketShareTest.)
TEST(ConnectionLimitsBeforeLoginTest, SocketsInDetectionAreLimitedPerAddress)
{
    test_support::LogCapture log;
    TcpListenerSettings settings;
    settings.maxUndecidedSockets = 16;
    settings.maxUndecidedSocketsPerAddress = 2;
    // A table of its own: the process's may already hold this minute's line about 127.0.0.1
    // from an earlier test of the same process.
    settings.peerLogLimiter
        = std::make_shared<PeerLogLimiter>(PeerLogLimiter::Policy {PeerLogLimiter::DefaultExactLines,
            PeerLogLimiter::DefaultIntervalMillis, PeerLogLimiter::DefaultMaxEntries,
            PeerLogLimiter::LeftOut::Summarised, PeerLogLimiter::Flush::OnCall});
    const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
    ASSERT_TRUE(listener->isListening());
    const quint16 port = listener->serverPort();
    const QString perAddress = QStringLiteral(
        "Too many connections of one address in protocol detection; closing new connections of 127.0.0.1");

    auto first = limitsTestSilentClient(QStringLiteral("127.0.0.1"), port);
    auto second = limitsTestSilentClient(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return listener->undecidedSocketCount() == 2; }));
    for (int i = 0; i < 2; ++i) {
        auto refused = limitsTestSilentClient(QStringLiteral("127.0.0.1"), port);
        EXPECT_TRUE(limitsTestClosedByServer(refused.get()));
    }
    EXPECT_EQ(limitsTestCount(log, perAddress), 1);

    auto other = limitsTestSilentClient(QStringLiteral("127.0.0.2"), port);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return listener->undecidedSocketCount() == 3; }));

    // One of them shows HTTP: it leaves detection (and, unreceived, is closed) and a new
    // client of its address is taken.
    first->write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return listener->undecidedSocketCount() == 2; }));
    // The listener counts a socket on its accept thread, which can be before this thread has
    // seen its client connect: both are waited for.
    auto next = limitsTestSilentClient(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return listener->undecidedSocketCount() == 3 && next->state() != QAbstractSocket::ConnectingState;
    }));
    EXPECT_EQ(second->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(next->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(limitsTestCount(log, QStringLiteral("Too many connections")), 1);
}

// A server whose frame connections without a session are at most two per address and are
// closed after the given time.
class FrameLoginLimitsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_server.reset();
        m_engine.reset();
    }

    void startServer(qint64 loginTimeLimitMillis)
    {
        m_engine = server_core_test::engineWithStoredCertificate(
            m_folder.filePath(QStringLiteral("storage")), QStringLiteral("other"));
        SorbelServerConfig config
            = server_core_test::loopbackServerConfig(m_folder.filePath(QStringLiteral("storage")));
        config.listenerSettings.maxFrameConnectionsWithoutSessionPerAddress = 2;
        config.listenerSettings.frameLoginTimeLimitMillis = loginTimeLimitMillis;
        // A table of its own: the process's may already hold this minute's lines about 127.0.0.1.
        config.listenerSettings.peerLogLimiter
            = std::make_shared<PeerLogLimiter>(PeerLogLimiter::Policy {PeerLogLimiter::DefaultExactLines,
                PeerLogLimiter::DefaultIntervalMillis, PeerLogLimiter::DefaultMaxEntries,
                PeerLogLimiter::LeftOut::Summarised, PeerLogLimiter::Flush::OnCall});
        m_server = std::make_unique<SorbelServer>(config, m_engine->engine());
        QObject::connect(m_server->tcpConnectionPool(), &TcpConnectionPool::connectionCreated, m_server.get(),
            [this](TcpConnection *connection) {
                if (m_created.isEmpty() && !m_firstSessionId.isEmpty())
                    connection->setUserSessionId(m_firstSessionId);
                m_created.append(connection);
            });
        m_server->restartTcpUdpListeners();
    }

    // A frame client that has sent its first ping.
    std::unique_ptr<QSslSocket> connectFrameClient()
    {
        auto client = server_core_test::connectTls(m_server->listeningHostPort().port());
        EXPECT_TRUE(server_core_test::waitEncrypted(client.get()));
        ping(client.get());
        return client;
    }

    static void ping(QSslSocket *client)
    {
        client->write(DataFrame(TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray());
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<server_core_test::TestEngine> m_engine;
    std::unique_ptr<SorbelServer> m_server;
    // Given to the first connection as it is made, when set.
    QByteArray m_firstSessionId;
    QList<QPointer<TcpConnection>> m_created;
};

// At most two frame connections of one address without a session; a session frees the place.
// The time limit is out of reach: however long a loaded machine takes over the handshakes, no
// connection is closed for it here.
TEST_F(FrameLoginLimitsTest, FrameConnectionsWithoutSessionAreLimitedPerAddress)
{
    startServer(3600000);
    test_support::LogCapture log;
    auto loggingIn = connectFrameClient();
    // Handshake threads may hand two connections over in either order: the first created must
    // be loggingIn's, which gets the session below.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_created.size() == 1; }));
    auto pinging = connectFrameClient();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_created.size() == 2; }));

    auto refused = connectFrameClient();
    EXPECT_TRUE(limitsTestClosedByServer(refused.get()));
    EXPECT_EQ(limitsTestCount(log,
                  QStringLiteral(
                      "Too many frame connections without a session; closing new connections of 127.0.0.1")),
        1);
    // The refused one was made a connection and closed at once.
    EXPECT_TRUE(
        test_support::runEventLoopUntil([&] { return m_created.size() == 3 && m_created.at(2).isNull(); }));

    ASSERT_FALSE(m_created.first().isNull()) << "the first connection was closed";
    m_created.first()->setUserSessionId(QByteArrayLiteral("session-of-the-first"));
    auto afterLogin = connectFrameClient();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_created.size() == 4; }));
    // None of the others was closed.
    EXPECT_EQ(m_server->tcpConnectionPool()->connectionCount(), 3);
    for (const int index : {0, 1, 3})
        EXPECT_FALSE(m_created.at(index).isNull()) << index;
    for (QSslSocket *client : {loggingIn.get(), pinging.get(), afterLogin.get()})
        EXPECT_EQ(client->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(limitsTestCount(log, QStringLiteral("No login within")), 0);
}

// One without a session is closed after the time limit although it pings, one with a session
// (given as it is made) stays.
TEST_F(FrameLoginLimitsTest, FrameConnectionsWithoutSessionAreClosedAfterTheTimeLimit)
{
    m_firstSessionId = QByteArrayLiteral("session-of-the-first");
    startServer(1500);
    test_support::LogCapture log;
    auto loggingIn = connectFrameClient();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_created.size() == 1; }));
    auto pinging = connectFrameClient();
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_created.size() == 2; }));
    QElapsedTimer sincePingingCame;
    sincePingingCame.start();

    QTimer pings;
    QObject::connect(&pings, &QTimer::timeout, [&pinging] { ping(pinging.get()); });
    pings.start(100);
    EXPECT_TRUE(limitsTestClosedByServer(pinging.get()));
    EXPECT_GE(sincePingingCame.elapsed(), 1400);
    EXPECT_TRUE(log.contains(
        QtWarningMsg, QStringLiteral("No login within 1500 ms; closing the frame connections of 127.0.0.1")));
    EXPECT_EQ(limitsTestCount(log, QStringLiteral("No login within")), 1);
    EXPECT_EQ(loggingIn->state(), QAbstractSocket::ConnectedState);
    // The closed connection leaves the pool once its worker has let go of it.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return m_server->tcpConnectionPool()->connectionCount() == 1;
    })) << m_server->tcpConnectionPool()->connectionCount();
    EXPECT_EQ(loggingIn->state(), QAbstractSocket::ConnectedState);
}

} // namespace
