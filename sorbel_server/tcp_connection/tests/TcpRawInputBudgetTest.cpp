#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "ssl/TlsServerSocket.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using client_server_protocol::AppendAttachmentChunkRequest;
using client_server_protocol::TcpPingRequest;

// A pool with its receiver and listener, and the connections it has created, in order.
struct RawInputBudgetServer
{
    explicit RawInputBudgetServer(const TcpConnectionSettings &settings)
        : pool(settings)
        , receiver(&pool)
        , listener(&pool)
    {
        QObject::connect(&pool, &TcpConnectionPool::connectionCreated, &pool,
            [this](TcpConnection *connection) { created.append(connection); });
    }

    // Runs the event loop until the pool has created count connections; the last of them, or
    // null when they did not come.
    TcpConnection *waitForConnections(qsizetype count)
    {
        return test_support::runEventLoopUntil([&] { return created.size() == count; })
            ? created.at(count - 1)
            : nullptr;
    }

    TcpConnectionPool pool;
    TcpTestReceiver receiver;
    TcpTestListener listener;
    QList<TcpConnection *> created;
};

// A process budget of 1 MiB, and paused connections looked at every 100 ms.
TcpConnectionSettings waitingReadSettings()
{
    TcpConnectionSettings settings = tcpTestSettings();
    settings.processMemoryBudget = 1024 * 1024;
    settings.pausedPeerCheckIntervalInMillis = 100;
    return settings;
}

// Waits until a timer of the connection's worker thread, started now for that long, has fired,
// one more turn of that thread has passed, and the test's thread has handled what the worker
// thread had posted to it by then. Timers of one thread fire in the order of their deadlines:
// every timer that thread had running to end sooner (its socket's grace after the peer's end,
// its checks of a waiting connection) has fired, and what came of it has reached the test.
bool waitForWorkerTimersUpTo(TcpConnection *connection, int millis)
{
    const auto fired = std::make_shared<std::atomic<bool>>(false);
    auto *probe = new QObject();
    probe->moveToThread(connection->workerThread());
    QMetaObject::invokeMethod(probe, [probe, fired, millis] {
        QTimer::singleShot(millis, probe, [probe, fired] {
            QTimer::singleShot(0, probe, [probe, fired] {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [fired] { fired->store(true); }, Qt::QueuedConnection);
                probe->deleteLater();
            });
        });
    });
    return test_support::runEventLoopUntil([fired] { return fired->load(); }, millis + 60000);
}

// A frame that takes almost the whole input share of the process budget (three quarters of it).
QByteArray inputShareFrame(const TcpConnectionSettings &settings)
{
    const qint64 inputShare = settings.processMemoryBudget / 4 * 3;
    return tcpTestFrameOfPayload(QByteArray(int(inputShare - 8 * 1024), 'h'));
}

// Peers that each send a complete large frame and all but the end of a second one, and never
// read: what the server holds of their bytes stays within the process budget (the frame that
// has begun is charged whole, the rest waits in the peers' sockets), and another client's
// pings are still answered. Once they reset their connections, all of them leave, those whose
// reading waited for memory too, and nothing stays charged. (An orderly close would not do:
// their FIN waits in their systems behind the megabytes the server has not taken yet, and
// only reading all of it would bring it.)
TEST(TcpRawInputBudgetTest, IncompleteLargeFramesOfManyPeersStayWithinTheProcessBudget)
{
    constexpr int AttackerCount = 25;
    constexpr qint64 ProcessBudget = 4 * 1024 * 1024;
    test_support::LogCapture log;
    TcpConnectionSettings settings = tcpTestSettings();
    settings.processMemoryBudget = ProcessBudget;
    RawInputBudgetServer server(settings);

    TcpTestClient pinging(server.listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 1; }));

    const QByteArray complete
        = tcpTestFrameOf(AppendAttachmentChunkRequest(1, 1, 0, QByteArray(2 * 1024 * 1024 - 64, 'a')));
    const QByteArray incomplete
        = tcpTestFrameOf(AppendAttachmentChunkRequest(2, 1, 1, QByteArray(2 * 1024 * 1024 - 64, 'b')))
              .chopped(100);
    std::vector<std::unique_ptr<TcpTestClient>> attackers;
    for (int i = 0; i < AttackerCount; ++i) {
        attackers.push_back(std::make_unique<TcpTestClient>(server.listener.port()));
        attackers.back()->sendBytes(complete + incomplete);
    }
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return server.pool.connectionCount() == AttackerCount + 1; }, 120000));
    // An incomplete frame is held: its whole frame is charged.
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return server.pool.memoryCharged() >= incomplete.size() + 100; }, 120000));

    for (int i = 1; i <= 3; ++i) {
        pinging.send(TcpPingRequest(i, 0, 0));
        ASSERT_TRUE(pinging.waitForPayloads(i, 120000)) << i;
    }

    // What the server took from the attackers' sockets and did not hand on as messages.
    qint64 held = 0;
    qint64 received = 0;
    for (TcpConnection *connection : std::as_const(server.created)) {
        const qint64 delivered = server.receiver.requestIdsOf(connection).count(1) * complete.size();
        received += connection->statistics().bytesReceived.load();
        held += connection->statistics().bytesReceived.load() - delivered;
    }
    EXPECT_LE(held, ProcessBudget);
    EXPECT_LT(received, AttackerCount * (complete.size() + incomplete.size()) / 2);
    EXPECT_LE(server.pool.peakMemoryCharged(), ProcessBudget);
    EXPECT_TRUE(pinging.isConnected());

    for (const std::unique_ptr<TcpTestClient> &attacker : attackers) {
        attacker->reset();
    }
    attackers.clear();
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 1; }, 120000));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.memoryCharged() == 0; }));
}

// A peer that leaves while its reading waits for memory (another connection holds the input
// share with a frame it has not finished) is dropped, and what it held is given back, though
// nothing is released that would let it read on. When it resets the connection, at once. When
// it closes its side after its last byte has reached the server, its writing ends: what was
// handed on is still answered (the answer here comes only after the server has seen the end),
// what it sent and was not read is dropped, and the connection closes once the answer is out.
TEST(TcpRawInputBudgetTest, APeerThatLeavesWhileItsReadingWaitsIsDroppedWithoutReadingOn)
{
    enum class Leaving { ClosesItsSide, Resets };
    for (const Leaving leaving : {Leaving::ClosesItsSide, Leaving::Resets}) {
        SCOPED_TRACE(leaving == Leaving::ClosesItsSide ? "closes its side" : "resets");
        test_support::LogCapture log;
        const TcpConnectionSettings settings = waitingReadSettings();
        RawInputBudgetServer server(settings);

        // Almost the whole input share, charged whole while its end is missing.
        const QByteArray held = inputShareFrame(settings).chopped(100);
        TcpTestClient holder(server.listener.port());
        ASSERT_NE(server.waitForConnections(1), nullptr);
        holder.sendBytes(held);
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return server.pool.memoryCharged() >= held.size() + 100; }));

        // A frame that does not fit beside it: its reading waits, all of its bytes with the server.
        TcpTestClient waiter(server.listener.port());
        TcpConnection *const waiting = server.waitForConnections(2);
        ASSERT_NE(waiting, nullptr);
        qint64 chargedWhileWaiting = -1;
        bool waitedAndLeft = false;
        const auto waitThenLeave = [&] {
            if (!test_support::runEventLoopUntil(
                    [&] { return waiting->statistics().readPauseCount.load() > 0; })
                || !waiter.waitAllTaken()) {
                return false;
            }
            chargedWhileWaiting = server.pool.memoryCharged();
            if (leaving == Leaving::ClosesItsSide) {
                waiter.closeWriting();
                return test_support::runEventLoopUntil([&] {
                    return server.pool.connectionCount() == 1
                        || log.contains(QtDebugMsg,
                            "The peer closed its side of the connection while reading waited for memory");
                });
            }
            waiter.reset();
            return true;
        };
        if (leaving == Leaving::ClosesItsSide) {
            // The ping is answered only once its connection has seen its peer's end.
            server.receiver.onMessage
                = [&](const client_server_protocol::NetworkMessage &, TcpConnection *from) {
                      if (from == waiting) {
                          waitedAndLeft = waitThenLeave();
                      }
                  };
        }
        waiter.sendBytes(
            tcpTestFrameOf(TcpPingRequest(1, 0, 0)) + tcpTestFrameOfPayload(QByteArray(32 * 1024, 'w')));
        if (leaving == Leaving::ClosesItsSide) {
            ASSERT_TRUE(test_support::runEventLoopUntil(
                [&] { return !server.receiver.requestIdsOf(waiting).isEmpty(); }));
            ASSERT_TRUE(waitedAndLeft) << "the connection did not wait, or its peer's end went unseen";
            EXPECT_TRUE(waiter.waitForPayloads(1)) << "the ping before the frame was not answered";
        } else {
            ASSERT_TRUE(waiter.waitForPayloads(1)) << "the ping before the frame was not answered";
            ASSERT_TRUE(waitThenLeave());
        }

        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 1; }))
            << "the connection whose reading waits did not see its peer leave";
        if (leaving == Leaving::ClosesItsSide) {
            EXPECT_TRUE(waiter.waitDisconnected());
            EXPECT_EQ(waiter.receivedPayloads().size(), 1);
            EXPECT_TRUE(log.contains(
                QtDebugMsg, "The peer closed its side of the connection while reading waited for memory"));
        } else {
            EXPECT_TRUE(
                log.contains(QtDebugMsg, "The peer closed the connection while reading waited for memory"));
        }
        // The holder still holds its frame: nothing was released that let the waiter read on.
        EXPECT_GE(server.pool.memoryCharged(), held.size() + 100);
        EXPECT_LT(server.pool.memoryCharged(), chargedWhileWaiting);
        EXPECT_TRUE(holder.isConnected());
        EXPECT_EQ(server.receiver.requestIdsOf(waiting), QList<qint32> {1});

        holder.reset();
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 0; }));
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.memoryCharged() == 0; }));
    }
}

// A peer that sends complete frames and closes its side while its reading waits for memory (a
// compressed frame inflates to more than is left beside another connection's unfinished frame)
// gets its answers once memory is released, however long after its end of stream, and then its
// connection closes.
TEST(TcpRawInputBudgetTest, APeerThatClosesItsSideWhileAReadFrameWaitsGetsItsAnswers)
{
    test_support::LogCapture log;
    TcpConnectionSettings settings = waitingReadSettings();
    RawInputBudgetServer server(settings);

    const QByteArray heldFrame = inputShareFrame(settings);
    TcpTestClient holder(server.listener.port());
    ASSERT_NE(server.waitForConnections(1), nullptr);
    holder.sendBytes(heldFrame.chopped(100));
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return server.pool.memoryCharged() >= heldFrame.size(); }));

    // A few hundred bytes that decode to a chunk of 300 KiB: more than is left of the budget.
    const QByteArray inflating = tcpTestFrameOf(
        AppendAttachmentChunkRequest(2, 1, 0, QByteArray(300 * 1024, 'c')), /*compressed=*/true);
    ASSERT_LT(inflating.size(), 4096);
    TcpTestClient waiter(server.listener.port());
    TcpConnection *const waiting = server.waitForConnections(2);
    ASSERT_NE(waiting, nullptr);
    waiter.sendBytes(
        tcpTestFrameOf(TcpPingRequest(1, 0, 0)) + inflating + tcpTestFrameOf(TcpPingRequest(3, 0, 0)));
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return waiting->statistics().readPauseCount.load() > 0; }));
    ASSERT_TRUE(waiter.waitForPayloads(1));
    ASSERT_TRUE(waiter.waitAllTaken());
    waiter.closeWriting();

    // The server sees the end of the stream; the connection stays, past the time its socket
    // gives answers after the peer's end.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] {
        return !waiter.isConnected()
            || log.contains(
                QtDebugMsg, "The peer closed its side of the connection while reading waited for memory");
    }));
    bool hasGone = false;
    QObject watch;
    QObject::connect(waiting, &TcpConnection::disconnectedFromHost, &watch, [&hasGone] { hasGone = true; });
    ASSERT_TRUE(waitForWorkerTimersUpTo(
        waiting, TlsServerSocket::PeerEndedGraceMillis + settings.pausedPeerCheckIntervalInMillis));
    ASSERT_FALSE(hasGone) << "the connection closed before answering what it had read";
    ASSERT_TRUE(waiter.isConnected()) << "the connection closed before answering what it had read";
    EXPECT_EQ(server.pool.connectionCount(), 2);
    EXPECT_EQ(server.receiver.requestIdsOf(waiting), QList<qint32> {1});

    // The holder's frame ends (undecodable, it is dropped): memory is released.
    holder.sendBytes(heldFrame.right(100));
    EXPECT_TRUE(waiter.waitForPayloads(2));
    EXPECT_EQ(server.receiver.requestIdsOf(waiting), (QList<qint32> {1, 2, 3}));
    EXPECT_TRUE(waiter.waitDisconnected()) << "the connection did not close once its answers were out";
    EXPECT_EQ(waiter.receivedPayloads().size(), 2);
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 1; }));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.memoryCharged() == 0; }));
    EXPECT_TRUE(holder.isConnected());
}

// A peer that stops sending while its reading waits for memory, without closing or resetting
// the connection (it vanished, or its end of stream waits behind the bytes the server has not
// taken), is closed after the ping time-out, and what its connection held is given back, while
// memory is still spent: the holder of the rest keeps its connection alive byte by byte, and
// another client's pings release memory again and again, each time waking the waiting
// connection, which finds nothing new to read.
TEST(TcpRawInputBudgetTest, APeerThatFallsSilentWhileItsReadingWaitsIsClosedAfterThePingTimeOut)
{
    test_support::LogCapture log;
    TcpConnectionSettings settings = waitingReadSettings();
    settings.pingTimeoutInMillis = 5000;
    RawInputBudgetServer server(settings);

    const QByteArray heldFrame = inputShareFrame(settings);
    TcpTestClient holder(server.listener.port());
    TcpConnection *const holding = server.waitForConnections(1);
    ASSERT_NE(holding, nullptr);
    TcpTestClient pinging(server.listener.port());
    ASSERT_NE(server.waitForConnections(2), nullptr);
    qsizetype holderSent = heldFrame.size() - 4096;
    holder.sendBytes(heldFrame.left(holderSent));
    // Every half second one more byte of the holder's frame, so the holder is never silent for
    // long, and a ping.
    qint32 pingsSent = 0;
    QTimer keepAlive;
    QObject::connect(&keepAlive, &QTimer::timeout, [&] {
        if (holderSent < heldFrame.size() - 1) {
            holder.sendBytes(heldFrame.mid(holderSent++, 1));
        }
        pinging.send(TcpPingRequest(++pingsSent, 0, 0));
    });
    keepAlive.start(500);
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return holding->statistics().bytesReceived.load() >= heldFrame.size() - 4096; }));
    // The holder's frame is charged whole (between the pings, which take and give back).
    const qint64 chargedBefore = heldFrame.size();
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return server.pool.memoryCharged() == chargedBefore; }));

    TcpTestClient waiter(server.listener.port());
    const QPointer<TcpConnection> waiting = server.waitForConnections(3);
    ASSERT_NE(waiting.data(), nullptr);
    waiter.sendBytes(
        tcpTestFrameOf(TcpPingRequest(1, 0, 0)) + tcpTestFrameOfPayload(QByteArray(32 * 1024, 'w')));
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return waiting->statistics().readPauseCount.load() > 0; }));
    ASSERT_TRUE(waiter.waitForPayloads(1));
    EXPECT_GT(server.pool.memoryCharged(), chargedBefore);

    // From here on the waiter sends nothing.
    qint64 pauses = 0;
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] {
            if (!waiting.isNull()) {
                pauses = waiting->statistics().readPauseCount.load();
            }
            return server.pool.connectionCount() == 2;
        },
        60000))
        << "the connection whose reading waits was not closed after the ping time-out";
    EXPECT_TRUE(waiter.waitDisconnected());
    EXPECT_TRUE(log.contains(QtDebugMsg, "Ping timeout; timeout:"));
    EXPECT_TRUE(log.contains(QtDebugMsg, "Reading had waited for memory"));
    EXPECT_GT(pauses, 1) << "the pings did not wake the waiting connection";
    // The others go on, the holder still holding its share: what the waiter held is back.
    EXPECT_TRUE(
        test_support::runEventLoopUntil([&] { return server.pool.memoryCharged() == chargedBefore; }));
    EXPECT_TRUE(holder.isConnected());
    EXPECT_TRUE(pinging.waitForPayloads(pingsSent));
    EXPECT_TRUE(pinging.isConnected());

    keepAlive.stop();
    holder.reset();
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.memoryCharged() == 0; }));
}

// A frame that could never be held whole under the input share of a connection's budget is
// refused as soon as its header is in: its connection is closed, others go on.
TEST(TcpRawInputBudgetTest, AFrameLargerThanTheInputShareOfTheConnectionBudgetClosesItsConnection)
{
    test_support::LogCapture log;
    TcpConnectionSettings settings = tcpTestSettings();
    settings.connectionMemoryBudget = 1024 * 1024;
    RawInputBudgetServer server(settings);
    TcpTestClient large(server.listener.port());
    TcpTestClient pinging(server.listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 2; }));

    // Three quarters of the budget is the share; the frame declares more and sends its start.
    large.sendBytes(
        tcpTestFrameOf(AppendAttachmentChunkRequest(1, 1, 0, QByteArray(800 * 1024, 'x'))).left(4096));
    EXPECT_TRUE(large.waitDisconnected(30000));
    EXPECT_TRUE(
        log.contains(QtCriticalMsg, QStringLiteral("more than the input memory budget of a connection")));
    pinging.send(TcpPingRequest(1, 0, 0));
    EXPECT_TRUE(pinging.waitForPayloads(1));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.memoryCharged() == 0; }));
}

} // namespace
