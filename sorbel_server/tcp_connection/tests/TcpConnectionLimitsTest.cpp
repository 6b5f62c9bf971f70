#include "ServerErrorEvent.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "impl/TcpSocketWorker.h"
#include "serialization/ArgList.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using client_server_protocol::AppendAttachmentChunkRequest;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::ServerErrorEvent;
using client_server_protocol::TcpPingRequest;
using tcp_connection_impl::TcpSocketWorker;

// A pool with its listener and receiver under the given settings.
struct LimitsTestServer
{
    explicit LimitsTestServer(const TcpConnectionSettings &settings, int sendBufferSize = 0)
        : pool(settings)
        , receiver(&pool)
        , listener(&pool, sendBufferSize)
    {
        QObject::connect(&pool, &TcpConnectionPool::connectionCreated, &pool,
            [this](TcpConnection *connection) { created.append(connection); });
    }

    TcpConnection *waitForConnection(int index)
    {
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return created.size() > index; }));
        return created.size() > index ? created.at(index) : nullptr;
    }

    TcpConnectionPool pool;
    TcpTestReceiver receiver;
    TcpTestListener listener;
    QList<TcpConnection *> created;
};

TEST(TcpConnectionLimitsTest, SilenceDropsAConnectionWhileRegularPingsKeepOne)
{
    TcpConnectionSettings settings = tcpTestSettings();
    settings.pingTimeoutInMillis = 3000;
    // Declared before the server, so it outlives the worker threads that log into it.
    test_support::LogCapture log;
    LimitsTestServer server(settings);
    TcpTestClient pinging(server.listener.port());
    TcpTestClient silent(server.listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 2; }));

    // Each ping goes as soon as the one before is answered: the pinging client is never silent
    // for longer than a round trip, until the silent one has been dropped.
    QElapsedTimer waited;
    waited.start();
    qint32 requestId = 0;
    while (server.pool.connectionCount() != 1 || silent.isConnected()) {
        ASSERT_LT(waited.elapsed(), 60000) << "the silent connection was not dropped";
        pinging.send(TcpPingRequest(++requestId, 0, 0));
        ASSERT_TRUE(pinging.waitForPayloads(requestId, 30000)) << requestId;
    }
    EXPECT_GT(requestId, 1);
    EXPECT_TRUE(pinging.isConnected());
    EXPECT_TRUE(log.contains(QtDebugMsg, "Ping timeout; timeout:"));
    EXPECT_EQ(pinging.receivedPayloads().size(), requestId);
}

// Requests sent together are read at once and handed on one at a time; when the server takes
// most of a ping time-out over each, working through them takes longer than the time-out: the
// client is not silent meanwhile (its next requests wait in the server), and every one of them
// is answered.
TEST(TcpConnectionLimitsTest, AClientWhoseRequestsTheServerIsStillWorkingThroughIsNotSilent)
{
    // Four requests read together, each taking the main thread 1.4 s: the last is handed on
    // 4.2 s after the bytes were read, well past the ping time-out, and each 1.6 s short of it
    // after the one before.
    constexpr int RequestCount = 4;
    TcpConnectionSettings settings = tcpTestSettings();
    settings.pingTimeoutInMillis = 3000;
    LimitsTestServer server(settings);
    TcpTestClient client(server.listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 1; }));
    server.receiver.onMessage = [](const client_server_protocol::NetworkMessage &, TcpConnection *) {
        test_support::runEventLoopFor(1400);
    };
    // One write: the frames come in one record and are read together.
    QByteArray burst;
    for (qint32 requestId = 1; requestId <= RequestCount; ++requestId) {
        burst += tcpTestFrameOf(TcpPingRequest(requestId, 0, 0));
    }
    client.sendBytes(burst);
    EXPECT_TRUE(client.waitForPayloads(RequestCount, 60000))
        << client.receivedPayloads().size() << " of " << RequestCount << " answered";
    EXPECT_EQ(server.receiver.messages().size(), RequestCount);
}

// The bytes a connection has waiting to go out, once the system's buffers stopped taking any.
qint64 limitsTestSettledPendingOutput(TcpConnection *connection)
{
    // Not before the worker has taken what was sent.
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [connection] { return connection->statistics().peakPendingOutputBytes.load() > 0; }));
    qint64 last = -1;
    int unchangedRounds = 0;
    while (unchangedRounds < 6) {
        test_support::runEventLoopFor(50);
        const qint64 now = connection->statistics().pendingOutputBytes.load();
        unchangedRounds = now == last ? unchangedRounds + 1 : 0;
        last = now;
    }
    return last;
}

// Output that no request reserved (events) may take a connection one reservation beyond its
// output limit (the answers to its requests stay within the limit): past that it closes.
TEST(TcpConnectionLimitsTest, OutputToAClientThatNeverReadsStopsExactlyAtItsCeilingThenTheConnectionCloses)
{
    constexpr qint64 Ceiling = 1024 * 1024;
    constexpr qint64 Reserved = 256 * 1024;
    TcpConnectionSettings settings = tcpTestSettings();
    settings.maxPendingOutputSize = Ceiling - Reserved;
    settings.reservedOutputPerMessage = Reserved;
    settings.closeGraceTimeInMillis = 300;
    test_support::LogCapture log;
    LimitsTestServer server(settings, 4096);
    TcpTestStalledClient client(server.listener.port());
    ASSERT_TRUE(client.waitConnected());
    TcpConnection *connection = server.waitForConnection(0);
    ASSERT_NE(connection, nullptr);

    const qsizetype frameOverhead = 16 + ServerErrorEvent(QString()).toByteArray(false).size();
    connection->sendToClientWithDeletion(new ServerErrorEvent(QString(300 * 1024, 'a')));
    const qint64 pending = limitsTestSettledPendingOutput(connection);
    ASSERT_GT(pending, 0) << "the system took all: the test cannot fill the output";
    ASSERT_LT(pending, Ceiling);

    // The largest frame that fits brings the counted output (its TLS allowance included) to
    // the ceiling (to one byte below it where the allowance grows by two at that size).
    qint64 frameSize = Ceiling - pending;
    while (TcpSocketWorker::countedFrameSize(frameSize, true) > Ceiling - pending) {
        --frameSize;
    }
    connection->sendToClientWithDeletion(new ServerErrorEvent(QString(frameSize - frameOverhead, 'b')));
    // The worker has handled the frame once the peak counts it or the frame was refused.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return connection->statistics().peakPendingOutputBytes.load() >= Ceiling - 1
            || log.contains(QtCriticalMsg, "Unable to send networkMessage");
    }));
    EXPECT_FALSE(log.contains(QtCriticalMsg, "Unable to send networkMessage"));
    const qint64 peak = connection->statistics().peakPendingOutputBytes.load();
    EXPECT_LE(peak, Ceiling);
    EXPECT_GE(peak, Ceiling - 1);
    EXPECT_EQ(server.pool.connectionCount(), 1);

    // Encrypted, it stays within the ceiling; the system may have taken some of it meanwhile:
    // the smallest frame that passes the ceiling is dropped and the connection closes after its
    // grace time.
    const qint64 settled = limitsTestSettledPendingOutput(connection);
    ASSERT_LE(settled, Ceiling);
    qint64 overLimitFrame = frameOverhead;
    while (TcpSocketWorker::countedFrameSize(overLimitFrame, true) <= Ceiling - settled) {
        ++overLimitFrame;
    }
    connection->sendToClientWithDeletion(new ServerErrorEvent(QString(overLimitFrame - frameOverhead, 'c')));
    EXPECT_TRUE(test_support::runEventLoopUntil([&] {
        return log.contains(
            QtCriticalMsg, "Unable to send networkMessage to client because m_outBuffer is full.");
    }));
    EXPECT_EQ(connection->statistics().peakPendingOutputBytes.load(), peak);
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 0; }));
}

TEST(TcpConnectionLimitsTest, ManyClientsShareTheProcessBudgetPausingAndResumingAndAllAreServed)
{
    constexpr int ClientCount = 20;
    constexpr int FramesPerClient = 3;
    test_support::LogCapture log;
    TcpConnectionSettings settings = tcpTestSettings();
    settings.connectionMemoryBudget = 1024 * 1024;
    settings.processMemoryBudget = 4 * 1024 * 1024;
    LimitsTestServer server(settings);
    // A slow main thread, so that decoded messages pile up behind it.
    server.receiver.onMessage
        = [](const client_server_protocol::NetworkMessage &, TcpConnection *) { QThread::msleep(5); };
    std::vector<std::unique_ptr<TcpTestClient>> clients;
    for (int i = 0; i < ClientCount; ++i) {
        clients.push_back(std::make_unique<TcpTestClient>(server.listener.port()));
    }
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == ClientCount; }));

    const QByteArray chunk(300 * 1024, 'z');
    for (int k = 0; k < FramesPerClient; ++k) {
        for (int i = 0; i < ClientCount; ++i) {
            clients[size_t(i)]->send(AppendAttachmentChunkRequest(i * 100 + k, i, k, chunk));
        }
    }
    ASSERT_TRUE(server.receiver.waitForCount(ClientCount * FramesPerClient));
    test_support::runEventLoopFor(100);
    EXPECT_EQ(server.receiver.messages().size(), ClientCount * FramesPerClient);

    qint64 pauses = 0;
    for (TcpConnection *connection : std::as_const(server.created)) {
        const QList<qint32> ids = server.receiver.requestIdsOf(connection);
        ASSERT_EQ(ids.size(), FramesPerClient);
        EXPECT_EQ(ids.last() - ids.first(), FramesPerClient - 1);
        pauses += connection->statistics().readPauseCount.load();
        EXPECT_EQ(connection->memoryCharged(), 0);
    }
    EXPECT_GT(pauses, 0);
    EXPECT_LE(server.pool.peakMemoryCharged(), settings.processMemoryBudget);
    EXPECT_GT(server.pool.peakMemoryCharged(), settings.processMemoryBudget / 2);
    EXPECT_EQ(server.pool.memoryCharged(), 0);
    for (const auto &client : clients) {
        EXPECT_TRUE(client->isConnected());
    }
}

TEST(TcpConnectionLimitsTest, AFrameInflatingPastTheConnectionBudgetClosesItsConnectionWhileOthersAreServed)
{
    TcpConnectionSettings settings = tcpTestSettings();
    settings.connectionMemoryBudget = 4 * 1024 * 1024;
    settings.processMemoryBudget = 16 * 1024 * 1024;
    // Declared before the server, so it outlives the worker threads that log into it.
    test_support::LogCapture log;
    LimitsTestServer server(settings);
    TcpTestClient greedy(server.listener.port());
    TcpTestClient pinging(server.listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 2; }));

    // A new text message of 3 MiB, compressed to a few KiB: it travels as UTF-16, 6 MiB.
    ArgList args;
    args.appendInt32(1);
    args.appendInt64(7);
    args.appendInt64(0);
    args.appendInt16(0);
    args.appendInt8(1);
    args.appendString(QString(3 * 1024 * 1024, QLatin1Char('t')));
    args.appendByteArray(QByteArray());
    QByteArray payload(4, '\0');
    qToLittleEndian<quint16>(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark, payload.data());
    qToLittleEndian<quint16>(NetworkMessageType::CreateTextMessageRequest, payload.data() + 2);
    payload += qCompress(args.toByteArray(), 1);
    pinging.send(TcpPingRequest(1, 0, 0));
    greedy.sendBytes(tcpTestFrameOfPayload(payload));
    pinging.send(TcpPingRequest(2, 0, 0));

    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return server.pool.connectionCount() == 1; }));
    EXPECT_TRUE(greedy.waitDisconnected());
    EXPECT_TRUE(log.contains(QtCriticalMsg, "Frame refused"));
    EXPECT_TRUE(pinging.waitForPayloads(2));
    EXPECT_TRUE(pinging.isConnected());
    EXPECT_EQ(server.pool.memoryCharged(), 0);
    EXPECT_TRUE(server.receiver.requestIdsOf(server.created.at(0)).isEmpty());
}

} // namespace
