/*
 * Checks the server's health answer by two routes: as frames through a client bound to a user
 * session, and directly through the handler runner with no connection. Both tests share a fixture
 * that builds a server on a temporary folder and creates users 10 and 11. Each test opens its own
 * sessions, so the session and connection counts it expects follow from its own setup.
 */
#include "SorbelServer.h"
#include "TcpConnectionPool.h"
#include "core/NetworkMessageType.h"
#include "diagnostics/ServerHealthRequest.h"
#include "diagnostics/ServerHealthResponse.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "support/FrameTestClient.h"
#include "support/HandlerRunner.h"
#include "support/ProcessorTestServer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

namespace {

class ServerHealthHandlerTest : public ::testing::Test
{
protected:
    ServerHealthHandlerTest()
    {
        m_server.createUser(10, true);
        m_server.createUser(11);
        m_server.finishTurn();
    }

    // Declaration order matters: the server is built from the folder's path and the runner from
    // the server's processor. Destruction runs in reverse, so the folder outlives the server that
    // uses it.
    test_support::TemporaryFolder m_folder;
    processor_test::ProcessorTestServer m_server {m_folder.path()};
    processor_test::HandlerRunner m_runner {m_server.processor()};
};

TEST_F(ServerHealthHandlerTest, AnswersTheSampleVersionUptimeAndCountsOverTheFrameProtocol)
{
    // The application version is state of the whole process, so the old value is kept here and put
    // back once the answer has arrived.
    const QString previousVersion = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("9.4.2.17"));
    UserSession *admin = m_server.createSession(10);
    m_server.createSession(11);
    m_server.createSession(11);
    processor_test::FrameTestClient client(&m_server);
    // This client sends nothing and is bound to no session; it is there to make the connection
    // count 2 while the session count is 3.
    processor_test::FrameTestClient otherClient(&m_server);
    client.bindTo(admin);

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    client.send(client_server_protocol::ServerHealthRequest(42));
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return !client.receivedOf(client_server_protocol::NetworkMessageType::ServerHealthResponse).isEmpty();
    }));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    QCoreApplication::setApplicationVersion(previousVersion);

    const auto response = client.receivedOf(client_server_protocol::NetworkMessageType::ServerHealthResponse)
                              .first()
                              .staticCast<client_server_protocol::ServerHealthResponse>();
    EXPECT_EQ(response->requestId(), 42);
    EXPECT_FALSE(response->error().isError());
    EXPECT_FALSE(response->sorbelServerHealth().isNull());
    EXPECT_GT(response->sorbelServerHealth().totalRamInBytes(), 0);
    EXPECT_EQ(response->sorbelServerVersion(), QStringLiteral("9.4.2.17"));
    EXPECT_EQ(response->sorbelServerMinProtocolVersion(), 21);
    EXPECT_EQ(response->sorbelServerMaxProtocolVersion(), 21);
    const qint64 start = m_server.server()->startTimestampInMillis();
    // The server works out the uptime somewhere between the two clock readings, so it is checked
    // against a range. With start 1000, before 1500 and after 1520, an uptime from 500 to 520
    // passes.
    EXPECT_GE(response->sorbelServerUptimeInMillis(), before - start);
    EXPECT_LE(response->sorbelServerUptimeInMillis(), after - start);
    EXPECT_EQ(response->numberOfTcpConnections(), 2);
    EXPECT_EQ(response->numberOfUserSessions(), 3);
}

TEST_F(ServerHealthHandlerTest, TheRestSideGetsTheSameAnswerWithoutAConnection)
{
    m_server.createSession(11);
    // The request runs as user 10, who has no session here, so the one session counted is user
    // 11's.
    const auto response = m_runner.run(client_server_protocol::ServerHealthRequest(7), 10, {});
    ASSERT_NE(response, nullptr);
    ASSERT_EQ(response->type(), client_server_protocol::NetworkMessageType::ServerHealthResponse);
    const auto &health = static_cast<const client_server_protocol::ServerHealthResponse &>(*response);
    EXPECT_EQ(health.requestId(), 7);
    EXPECT_FALSE(health.sorbelServerHealth().isNull());
    EXPECT_EQ(health.numberOfTcpConnections(), 0);
    EXPECT_EQ(health.numberOfUserSessions(), 1);
    EXPECT_GE(health.sorbelServerUptimeInMillis(), 0);
}

} // namespace
