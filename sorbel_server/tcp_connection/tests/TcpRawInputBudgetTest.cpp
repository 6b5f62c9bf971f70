#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using client_server_protocol::AppendAttachmentChunkRequest;
using client_server_protocol::TcpPingRequest;

// Peers that each send a complete large frame and all but the end of a second one, and never
// read: what the server holds of their bytes stays within the process budget (the frame that
// has begun is charged whole, the rest waits in the peers' sockets), and another client's
// pings are still answered.
TEST(TcpRawInputBudgetTest, IncompleteLargeFramesOfManyPeersStayWithinTheProcessBudget)
{
    constexpr int AttackerCount = 25;
    constexpr qint64 ProcessBudget = 4 * 1024 * 1024;
    test_support::LogCapture log;
    TcpConnectionSettings settings;
    settings.processMemoryBudget = ProcessBudget;
    TcpConnectionPool pool(settings);
    TcpTestReceiver receiver(&pool);
    TcpTestListener listener(&pool);
    QList<TcpConnection *> created;
    QObject::connect(&pool, &TcpConnectionPool::connectionCreated, &pool,
        [&created](TcpConnection *connection) { created.append(connection); });

    TcpTestClient pinging(listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return pool.connectionCount() == 1; }));

    const QByteArray complete
        = tcpTestFrameOf(AppendAttachmentChunkRequest(1, 1, 0, QByteArray(2 * 1024 * 1024 - 64, 'a')));
    const QByteArray incomplete
        = tcpTestFrameOf(AppendAttachmentChunkRequest(2, 1, 1, QByteArray(2 * 1024 * 1024 - 64, 'b')))
              .chopped(100);
    std::vector<std::unique_ptr<TcpTestClient>> attackers;
    for (int i = 0; i < AttackerCount; ++i) {
        attackers.push_back(std::make_unique<TcpTestClient>(listener.port()));
        attackers.back()->sendBytes(complete + incomplete);
    }
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return pool.connectionCount() == AttackerCount + 1; }, 30000));
    // An incomplete frame is held: its whole frame is charged.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return pool.memoryCharged() >= incomplete.size() + 100; }, 30000));

    for (int i = 1; i <= 3; ++i) {
        pinging.send(TcpPingRequest(i, 0, 0));
        ASSERT_TRUE(pinging.waitForPayloads(i, 20000)) << i;
    }

    // What the server took from the attackers' sockets and did not hand on as messages.
    qint64 held = 0;
    qint64 received = 0;
    for (TcpConnection *connection : std::as_const(created)) {
        const qint64 delivered = receiver.requestIdsOf(connection).count(1) * complete.size();
        received += connection->statistics().bytesReceived.load();
        held += connection->statistics().bytesReceived.load() - delivered;
    }
    EXPECT_LE(held, ProcessBudget);
    EXPECT_LT(received, AttackerCount * (complete.size() + incomplete.size()) / 2);
    EXPECT_LE(pool.peakMemoryCharged(), ProcessBudget);
    EXPECT_TRUE(pinging.isConnected());

    attackers.clear();
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return pool.connectionCount() == 1; }, 30000));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return pool.memoryCharged() == 0; }));
}

// A frame that could never be held whole under the input share of a connection's budget is
// refused as soon as its header is in: its connection is closed, others go on.
TEST(TcpRawInputBudgetTest, AFrameLargerThanTheInputShareOfTheConnectionBudgetClosesItsConnection)
{
    test_support::LogCapture log;
    TcpConnectionSettings settings;
    settings.connectionMemoryBudget = 1024 * 1024;
    TcpConnectionPool pool(settings);
    TcpTestReceiver receiver(&pool);
    TcpTestListener listener(&pool);
    TcpTestClient large(listener.port());
    TcpTestClient pinging(listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return pool.connectionCount() == 2; }));

    // Three quarters of the budget is the share; the frame declares more and sends its start.
    large.sendBytes(
        tcpTestFrameOf(AppendAttachmentChunkRequest(1, 1, 0, QByteArray(800 * 1024, 'x'))).left(4096));
    EXPECT_TRUE(large.waitDisconnected(10000));
    EXPECT_TRUE(
        log.contains(QtCriticalMsg, QStringLiteral("more than the input memory budget of a connection")));
    pinging.send(TcpPingRequest(1, 0, 0));
    EXPECT_TRUE(pinging.waitForPayloads(1));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return pool.memoryCharged() == 0; }));
}

} // namespace
