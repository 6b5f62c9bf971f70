#include "impl/TcpInbox.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "diagnostics/TcpPingRequest.h"
#include "test_support/EventLoopWaiter.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// A burst of messages from many connections, each slow to handle on the main thread, is handed
// on a slice at a time: between slices the event loop turns (a 0 ms timer fires), no slice is
// much longer than its budget, and every connection's messages still come in order.
TEST(TcpInboxTest, ABurstIsHandedOnInSlicesWithTheEventLoopTurningBetweenThem)
{
    constexpr int ClientCount = 12;
    constexpr int MessagesPerClient = 4;
    constexpr int HandlingMillis = 4;
    TcpConnectionSettings settings = tcpTestSettings();
    TcpConnectionPool pool(settings);
    TcpTestReceiver receiver(&pool);
    TcpTestListener listener(&pool);
    std::vector<std::unique_ptr<TcpTestClient>> clients;
    for (int i = 0; i < ClientCount; ++i) {
        clients.push_back(std::make_unique<TcpTestClient>(listener.port()));
    }
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return pool.connectionCount() == ClientCount; }));
    // An answered first ping: every connection's worker reads on its own thread.
    for (int i = 0; i < ClientCount; ++i) {
        clients[size_t(i)]->send(client_server_protocol::TcpPingRequest(-1 - i, 0, 0));
    }
    for (const auto &client : clients) {
        ASSERT_TRUE(client->waitForPayloads(1, 120000));
    }
    const int warmUpCount = int(receiver.messages().size());

    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    int deliveriesThisTurn = 0;
    int lastTurn = -1;
    int mostDeliveriesInOneTurn = 0;
    receiver.onMessage = [&](const client_server_protocol::NetworkMessage &, TcpConnection *) {
        if (turns != lastTurn) {
            lastTurn = turns;
            deliveriesThisTurn = 0;
        }
        mostDeliveriesInOneTurn = qMax(mostDeliveriesInOneTurn, ++deliveriesThisTurn);
        // Slow work of the main thread, not a wait: the thread stays busy all along.
        QElapsedTimer working;
        working.start();
        while (working.elapsed() < HandlingMillis) { }
    };
    // A burst is on its way before the main thread handles any of it: the frames are sent
    // without an event loop turn, and every worker has read at least its first (each hands
    // on the next once the one before has been handled).
    const qint64 frameSize = tcpTestFrameOf(client_server_protocol::TcpPingRequest(0, 0, 0)).size();
    const QList<TcpConnection *> connections = pool.findChildren<TcpConnection *>();
    const auto receivedByWorkers = [&connections] {
        qint64 received = 0;
        for (TcpConnection *connection : connections) {
            received += connection->statistics().bytesReceived.load();
        }
        return received;
    };
    const qint64 expected = receivedByWorkers() + ClientCount * frameSize;
    for (int k = 0; k < MessagesPerClient; ++k) {
        for (int i = 0; i < ClientCount; ++i) {
            clients[size_t(i)]->send(client_server_protocol::TcpPingRequest(i * 100 + k, 0, 0));
        }
    }
    for (const auto &client : clients) {
        client->socket()->flush();
    }
    // Without a turn of the event loop, for as long as the workers read on.
    QElapsedTimer idle;
    idle.start();
    for (qint64 received = receivedByWorkers(); received < expected && idle.elapsed() < 30000;) {
        QThread::yieldCurrentThread();
        if (const qint64 now = receivedByWorkers(); now != received) {
            received = now;
            idle.restart();
        }
    }
    ASSERT_GE(receivedByWorkers(), expected);
    ticker.start();
    ASSERT_TRUE(receiver.waitForCount(warmUpCount + ClientCount * MessagesPerClient));

    // A slice ends with the first delivery that reaches its budget.
    EXPECT_LE(mostDeliveriesInOneTurn, int(tcp_connection_impl::TcpInbox::SliceMillis / HandlingMillis) + 1);
    EXPECT_GT(turns,
        ClientCount * MessagesPerClient * HandlingMillis / int(tcp_connection_impl::TcpInbox::SliceMillis)
            / 2);
    for (TcpConnection *connection : pool.findChildren<TcpConnection *>()) {
        // After the first ping.
        const QList<qint32> ids = receiver.requestIdsOf(connection).mid(1);
        ASSERT_EQ(ids.size(), MessagesPerClient);
        for (int k = 1; k < ids.size(); ++k) {
            EXPECT_EQ(ids[k], ids[k - 1] + 1);
        }
    }
}
