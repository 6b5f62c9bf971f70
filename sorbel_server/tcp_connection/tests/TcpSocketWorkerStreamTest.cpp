/*
 * Feeds raw byte streams over a real socket to a connection pool and checks which requests come
 * out at the main thread. The one test body is run once per StreamCase: it sends the case's
 * writes, gathers the request ids the receiver saw, then compares them and the Critical log with
 * what the case expects. Frames are built by the helpers at the top, and the cases join, split or
 * damage them. In the damaged cases a good frame follows the bad bytes, so its arrival shows that
 * the worker found its place in the stream again.
 */
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "attachment/upload/AppendAttachmentChunkRequest.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "serialization/DataFrame.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace {

using client_server_protocol::AppendAttachmentChunkRequest;
using client_server_protocol::TcpPingRequest;
using client_server_protocol::TcpPingResponse;

QByteArray streamTestPing(qint32 requestId)
{
    return tcpTestFrameOf(TcpPingRequest(requestId, 1000 + requestId, 0));
}

// An upload request whose frame payload is exactly the given size.
QByteArray streamTestUploadFrameWithPayloadSize(qint32 requestId, int payloadSize)
{
    // The size of the request with an empty chunk is what the filler must leave room for. Encoding
    // without compression matters, as a run of equal bytes would otherwise shrink.
    const int overhead
        = AppendAttachmentChunkRequest(requestId, 1, 0, QByteArray()).toByteArray(false).size();
    const QByteArray payload
        = AppendAttachmentChunkRequest(requestId, 1, 0, QByteArray(payloadSize - overhead, 'u'))
              .toByteArray(false);
    // The subtraction holds only while the overhead doesn't grow with the chunk, so the result is
    // checked.
    EXPECT_EQ(payload.size(), payloadSize);
    return tcpTestFrameOfPayload(payload);
}

// One way a client's bytes may arrive: the writes (each sent after the previous one has had
// time to arrive on its own), the request ids the main thread must see, in order, and the
// Critical lines the worker must log.
struct StreamCase
{
    const char *name;
    // A function, so the frames are built inside the running test and a failed size check is
    // reported against its case.
    std::function<QList<QByteArray>()> writes;
    QList<qint32> expectedRequestIds;
    QStringList expectedCriticalLines;
};

class TcpSocketWorkerStreamTest : public ::testing::TestWithParam<StreamCase>
{
};

TEST_P(TcpSocketWorkerStreamTest, DeliversEveryGoodFrameInOrderAndKeepsTheConnection)
{
    const StreamCase &streamCase = GetParam();
    // Declared before the pool, so it is destroyed after it and outlives the worker threads that
    // log into it.
    test_support::LogCapture log;
    TcpConnectionPool pool(tcpTestSettings());
    TcpTestReceiver receiver(&pool);
    TcpTestListener listener(&pool);
    TcpTestClient client(listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return pool.connectionCount() == 1; }));

    for (const QByteArray &bytes : streamCase.writes()) {
        client.sendBytes(bytes);
        // Without the pause TCP could join neighbouring writes, and a split frame would arrive in
        // one piece.
        test_support::runEventLoopFor(150);
    }
    receiver.waitForCount(int(streamCase.expectedRequestIds.size()), 30000);
    // Leaves time for a surplus message to show up, such as one made from a frame that had to be
    // refused.
    test_support::runEventLoopFor(100);

    QList<qint32> requestIds;
    for (const TcpTestReceivedMessage &message : receiver.messages()) {
        requestIds.append(message.requestId);
    }
    EXPECT_EQ(requestIds, streamCase.expectedRequestIds);
    for (const QString &line : streamCase.expectedCriticalLines) {
        EXPECT_TRUE(log.contains(QtCriticalMsg, line)) << line.toStdString();
    }
    // With no lines listed the loop above checks nothing, so the Critical log is looked at here
    // instead.
    if (streamCase.expectedCriticalLines.isEmpty()) {
        EXPECT_FALSE(log.contains(QtCriticalMsg, QString()));
    }
    EXPECT_TRUE(client.isConnected());
    EXPECT_EQ(pool.connectionCount(), 1);
}

// Taken from DataFrame so that both limit cases move with it: a payload of this size is delivered,
// one byte more is refused.
const int StreamTestMaxPayload = DataFrame::DefaultMaxDataLength;

INSTANTIATE_TEST_SUITE_P(Streams, TcpSocketWorkerStreamTest,
    ::testing::Values(
        StreamCase {"TwoFramesInOneRead",
            [] { return QList<QByteArray> {streamTestPing(1) + streamTestPing(2)}; }, {1, 2}, {}},
        StreamCase {"FrameSplitInsideItsSignature",
            [] {
                const QByteArray frame = streamTestPing(3);
                return QList<QByteArray> {frame.left(5), frame.mid(5)};
            },
            {3}, {}},
        StreamCase {"FrameSplitInsideItsPayload",
            [] {
                // The first write holds all of ping 40 and 20 bytes of ping 4, so the worker must
                // deliver the one and keep the start of the other.
                const QByteArray frame = streamTestPing(4);
                return QList<QByteArray> {streamTestPing(40) + frame.left(20), frame.mid(20)};
            },
            {40, 4}, {}},
        StreamCase {"UndecodableFrameThenGoodOne",
            [] {
                return QList<QByteArray> {tcpTestFrameOfPayload(QByteArray::fromHex("0f27"
                                                                                    "0000"))
                    + streamTestPing(5)};
            },
            {5}, {"Cannot create NetworkMessage from DataFrame."}},
        StreamCase {"GarbageThenGoodFrame",
            [] { return QList<QByteArray> {QByteArray("GET / HTTP/1.1\r\n\r\n REDO") + streamTestPing(6)}; },
            {6}, {"found at index"}},
        StreamCase {"WrongChecksumThenGoodFrame",
            [] {
                QByteArray damaged = streamTestPing(7);
                // XOR with a non-zero value changes the byte whatever it was, for example 0x00 to
                // 0x55, while the frame keeps its length.
                damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x55);
                return QList<QByteArray> {damaged + streamTestPing(8)};
            },
            {8}, {"Wrong checksum: "}},
        StreamCase {"ServerOnlyTypeFromClientRefusedThenGoodFrame",
            [] { return QList<QByteArray> {tcpTestFrameOf(TcpPingResponse(12, 0, 0)) + streamTestPing(13)}; },
            {13}, {"Not a message type that clients send: TcpPingResponse"}},
        StreamCase {"PayloadOfExactlyTheLimit",
            [] { return QList<QByteArray> {streamTestUploadFrameWithPayloadSize(9, StreamTestMaxPayload)}; },
            {9}, {}},
        StreamCase {"PayloadOneByteOverTheLimitIsSkippedAndTheNextFrameDelivered",
            [] {
                // Id 10 is missing from the expected ids, and ping 11 gets through only if the
                // whole oversized frame is passed over first.
                return QList<QByteArray> {
                    streamTestUploadFrameWithPayloadSize(10, StreamTestMaxPayload + 1), streamTestPing(11)};
            },
            {11}, {"Invalid dataLength: "}}),
    [](const ::testing::TestParamInfo<StreamCase> &info) { return std::string(info.param.name); });

} // namespace
