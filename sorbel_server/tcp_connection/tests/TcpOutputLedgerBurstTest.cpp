#include "ClientType.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "core/NetworkMessageType.h"
#include "diagnostics/ServerHealthRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "handshake_login_logout/LoginRequest.h"
#include "impl/TcpOutputLedger.h"
#include "test_support/EventLoopWaiter.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using client_server_protocol::LoginRequest;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::ServerHealthRequest;
using client_server_protocol::TcpPingRequest;
using tcp_connection_impl::TcpOutputLedger;

// Waits on the test's thread without turning its event loop: the main thread processes no
// message meanwhile, so every message the workers hand on stays in flight. The condition is
// looked at again at each change of the ledger.
bool waitWithoutProcessing(
    const TcpOutputLedger &ledger, const std::function<bool()> &condition, int timeoutMs = 30000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (true) {
        const quint64 seen = ledger.changeCount();
        if (condition())
            return true;
        if (!ledger.waitForChangeAfter(seen, deadline))
            return condition();
    }
}

// An organisation behind one address: a burst of its members' logins and the keep-alive pings
// of its idle members reach the main thread together, however many, while its requests that
// may answer with a page stay within its bound.
TEST(TcpOutputLedgerBurstTest, LoginsAndPingsOfOneAddressAreHandedOnAtOnceWhileItsPageRequestsStayBounded)
{
    constexpr qint64 MiB = 1024 * 1024;
    constexpr int Logins = 25;
    constexpr int IdleMembers = 15;
    constexpr int PageRequests = 12;
    TcpConnectionSettings settings = tcpTestSettings();
    settings.maxPeerPendingOutputSize = 64 * MiB;
    settings.maxAccountPendingOutputSize = 64 * MiB;
    settings.reservedOutputPerMessage = 8 * MiB;
    TcpConnectionPool pool(settings);
    TcpTestReceiver receiver(&pool);
    TcpTestListener listener(&pool);
    QList<TcpConnection *> created;
    QObject::connect(&pool, &TcpConnectionPool::connectionCreated, &pool,
        [&created](TcpConnection *connection) { created.append(connection); });

    std::vector<std::unique_ptr<TcpTestClient>> clients;
    for (int i = 0; i < Logins + IdleMembers + PageRequests; ++i) {
        clients.push_back(std::make_unique<TcpTestClient>(listener.port()));
    }
    const TcpOutputLedger &ledger = pool.outputLedger();
    const PeerKey office(QHostAddress(QStringLiteral("127.0.0.1")));
    // Every connection is at work: its ping has been read, answered and taken.
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return pool.connectionCount() == int(clients.size()); }));
    for (int i = 0; i < int(clients.size()); ++i) {
        clients[size_t(i)]->send(TcpPingRequest(1000 + i, 0, 0));
    }
    for (const auto &client : clients) {
        ASSERT_TRUE(client->waitForPayloads(1));
    }
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return ledger.loadOfPeer(office) == 0 && ledger.messagesInFlightOfPeer(office) == 0; }));

    // The burst, while the main thread processes nothing: every login and every ping is handed
    // on at once. None reserves an answer page, so none waits for room: 25 logins held eight
    // at a time would keep the pings waiting.
    for (int i = 0; i < Logins; ++i) {
        clients[size_t(i)]->send(LoginRequest(i + 1, QStringLiteral("member%1").arg(i),
            QStringLiteral("secret"), ClientType::LinuxDesktop, QString(), true));
    }
    for (int i = Logins; i < Logins + IdleMembers; ++i) {
        clients[size_t(i)]->send(TcpPingRequest(i + 1, 0, 0));
    }
    EXPECT_TRUE(waitWithoutProcessing(
        ledger, [&] { return ledger.messagesInFlightOfPeer(office) == Logins + IdleMembers; }))
        << ledger.messagesInFlightOfPeer(office) << " handed on, " << ledger.waiterCount() << " waiting";
    EXPECT_EQ(ledger.waiterCount(), 0);
    EXPECT_EQ(ledger.loadOfPeer(office), 0);
    qint64 outputRoomWaits = 0;
    for (TcpConnection *connection : std::as_const(created)) {
        outputRoomWaits += connection->statistics().outputRoomWaitCount.load();
    }
    EXPECT_EQ(outputRoomWaits, 0);

    // Requests that may answer with a page reserve 8 MiB each: eight fill the 64 MiB, a ninth
    // finds the bound exactly reached and crosses it, a tenth goes on with the allowance of a
    // connection that holds nothing, and two wait for room.
    for (int i = Logins + IdleMembers; i < int(clients.size()); ++i) {
        clients[size_t(i)]->send(ServerHealthRequest(i + 1));
    }
    EXPECT_TRUE(waitWithoutProcessing(ledger,
        [&] {
            return ledger.messagesInFlightOfPeer(office) == Logins + IdleMembers + 10
                && ledger.waiterCount() == 2;
        }))
        << ledger.messagesInFlightOfPeer(office) << " handed on, " << ledger.waiterCount() << " waiting";
    EXPECT_EQ(ledger.loadOfPeer(office), 10 * 8 * MiB);
    EXPECT_EQ(ledger.allowanceCount(), 1);

    // The main thread goes on: every message reaches it, and every idle member has its ping
    // answered. Of all the connections only the two of the requests that found no room waited
    // for it.
    ASSERT_TRUE(receiver.waitForCount(2 * int(clients.size()))) << receiver.messages().size();
    QSet<TcpConnection *> pageRequesters;
    QSet<TcpConnection *> others;
    for (const TcpTestReceivedMessage &message : receiver.messages()) {
        (message.type == NetworkMessageType::ServerHealthRequest ? pageRequesters : others)
            .insert(message.connection);
    }
    others.subtract(pageRequesters);
    ASSERT_EQ(pageRequesters.size(), PageRequests);
    ASSERT_EQ(others.size(), Logins + IdleMembers);
    const auto waitedForRoom = [](const QSet<TcpConnection *> &connections) {
        return std::count_if(connections.begin(), connections.end(), [](TcpConnection *connection) {
            return connection->statistics().outputRoomWaitCount.load() > 0;
        });
    };
    EXPECT_EQ(waitedForRoom(others), 0);
    EXPECT_EQ(waitedForRoom(pageRequesters), 2);
    for (int i = Logins; i < Logins + IdleMembers; ++i) {
        TcpTestClient &member = *clients[size_t(i)];
        ASSERT_TRUE(member.waitForPayloads(2)) << i;
        EXPECT_EQ(tcpTestPayloadType(member.receivedPayloads().at(1)).type,
            NetworkMessageType(NetworkMessageType::TcpPingResponse).value());
    }
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return ledger.messagesInFlightOfPeer(office) == 0 && ledger.total() == 0; }));
    EXPECT_EQ(ledger.waiterCount(), 0);
    EXPECT_EQ(ledger.allowanceCount(), 0);
}

} // namespace
