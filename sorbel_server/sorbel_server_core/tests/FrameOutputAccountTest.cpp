/*
 * Gives five connections a number of held bytes each and reads the sums from the ledger of the
 * connection pool. Four connections are bound to sessions of two users and one to none, so the
 * test sees both the sum for each user and the total. Afterwards the holdings are set to zero and
 * the sums have to follow.
 */
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "UserSessionTestSupport.h"
#include "impl/TcpOutputLedger.h"
#include "session/UserSession.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// What a logged-in connection holds for its client counts for its user, whatever its session:
// the output bounds of one member cover all its devices and connections.
TEST(FrameOutputAccountTest, ConnectionsOfEverySessionOfAUserCountForThatUser)
{
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    // Declared between the folder and the clients: on leaving the test the clients go first, then
    // the server, then its folder.
    user_session_test::SessionTestServer server(folder.path());
    server.createUser(1, false);
    server.createUser(2, false);
    UserSession *desktop = server.createSession(1, ClientType::Windows);
    UserSession *phone = server.createSession(1, ClientType::Android, "T");
    UserSession *other = server.createSession(2, ClientType::MacOS);
    std::vector<std::unique_ptr<user_session_test::SessionTestClient>> clients;
    const auto bind = [&](UserSession *session) {
        clients.push_back(std::make_unique<user_session_test::SessionTestClient>(&server));
        clients.back()->bindTo(session);
        return clients.back()->connection();
    };
    // Without a session there is no user to charge, so its bytes show up in the total only.
    const auto unbound = [&] {
        clients.push_back(std::make_unique<user_session_test::SessionTestClient>(&server));
        return clients.back()->connection();
    };

    struct Holding
    {
        TcpConnection *connection;
        qint64 bytes;
    };
    // Each amount fills decimal places of its own, so a wrong sum shows which connection was left
    // out or added: 1000 + 200 + 30 = 1230 for user 1, and with 4 and 50000 the total is 51234.
    const Holding holdings[] = {
        {bind(desktop), 1000},
        {bind(desktop), 200},
        {bind(phone), 30},
        {bind(other), 4},
        {unbound(), 50000},
    };
    for (const Holding &holding : holdings) {
        ASSERT_NE(holding.connection, nullptr);
        holding.connection->setOutputHeldForRelease(holding.bytes);
    }
    const tcp_connection_impl::TcpOutputLedger &ledger = server.server()->tcpConnectionPool()->outputLedger();
    EXPECT_EQ(ledger.byAccount(QStringLiteral("user:1")), 1230);
    EXPECT_EQ(ledger.byAccount(QStringLiteral("user:2")), 4);
    EXPECT_EQ(ledger.total(), 51234);
    // The call sets the amount and does not add to it, so 0 takes back the whole holding.
    for (const Holding &holding : holdings) {
        holding.connection->setOutputHeldForRelease(0);
    }
    EXPECT_EQ(ledger.byAccount(QStringLiteral("user:1")), 0);
    EXPECT_EQ(ledger.total(), 0);
}

} // namespace
