#include "ServerErrorEvent.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "diagnostics/TcpPingRequest.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "impl/TcpMessageCost.h"
#include "serialization/ArgList.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

using client_server_protocol::HandshakeRequest;
using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::ServerErrorEvent;
using client_server_protocol::TcpPingRequest;
using tcp_connection_impl::TcpMessageCost;

// Whether the client's handshake lists the compressed-message mark among its types.
class TcpSocketWorkerCompressionTest : public ::testing::TestWithParam<bool>
{
};

TEST_P(TcpSocketWorkerCompressionTest, LargeAnswersGoCompressedExactlyWhenTheHandshakeListsTheMark)
{
    const bool listsMark = GetParam();
    test_support::LogCapture log;
    TcpConnectionPool pool(tcpTestSettings());
    TcpTestReceiver receiver(&pool);
    TcpTestListener listener(&pool);
    TcpConnection *connection = nullptr;
    QObject::connect(
        &pool, &TcpConnectionPool::connectionCreated, &pool, [&](TcpConnection *c) { connection = c; });
    TcpTestClient client(listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return connection != nullptr; }));

    // Before any handshake nothing is compressed (received before the handshake is sent: the
    // worker reads a handshake that came with its socket as it starts).
    connection->sendToClientWithDeletion(new ServerErrorEvent(QString(1000, 'e')));
    ASSERT_TRUE(client.waitForPayloads(1));
    QList<qint16> types {1, 3, 70};
    if (listsMark) {
        types.append(qint16(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark));
    }
    client.send(HandshakeRequest(1, 21, HostPort("127.0.0.1", listener.port()), types));
    ASSERT_TRUE(client.waitForPayloads(2));
    client.send(TcpPingRequest(2, 0, 0));
    ASSERT_TRUE(client.waitForPayloads(3));
    connection->sendToClientWithDeletion(new ServerErrorEvent(QString(1000, 'e')));
    connection->sendToClientWithDeletion(new ServerErrorEvent(QString(200, 'e')));
    ASSERT_TRUE(client.waitForPayloads(5));

    struct Expected
    {
        qint16 type;
        bool isCompressed;
    };
    const QList<Expected> expected {{NetworkMessageType::ServerErrorEvent, false},
        {NetworkMessageType::HandshakeResponse, listsMark}, {NetworkMessageType::TcpPingResponse, false},
        {NetworkMessageType::ServerErrorEvent, listsMark}, {NetworkMessageType::ServerErrorEvent, false}};
    ASSERT_EQ(client.receivedPayloads().size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const TcpTestPayloadType payload = tcpTestPayloadType(client.receivedPayloads().at(i));
        EXPECT_EQ(payload.type, expected.at(i).type) << "frame " << i;
        EXPECT_EQ(payload.isCompressed, expected.at(i).isCompressed) << "frame " << i;
    }
    EXPECT_EQ(connection->clientProtocolVersion(), 21);
}

// A frame compressed twice (the mark, the mark again as the type, then a body that inflates
// to a compressed ping): the decoder refuses it, so the worker does, before anything is
// inflated or charged for a message; the connection stays and the next ping is answered.
TEST(TcpSocketWorkerNestedCompressionTest, AFrameCompressedTwiceIsRefusedAndCostsNothing)
{
    test_support::LogCapture log;
    TcpConnectionPool pool;
    TcpTestReceiver receiver(&pool);
    TcpTestListener listener(&pool);
    TcpTestClient client(listener.port());
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return pool.connectionCount() == 1; }));

    const QByteArray pingArgs = TcpPingRequest(2, 0, 0).toArgs().toByteArray();
    QByteArray typeCode(2, '\0');
    qToLittleEndian<quint16>(quint16(NetworkMessageType::TcpPingRequest), typeCode.data());
    QByteArray mark(2, '\0');
    qToLittleEndian<quint16>(
        quint16(NetworkMessageType::NetworkMessageWithCompressedArgsDataMark), mark.data());
    const QByteArray compressedPing = mark + typeCode + qCompress(pingArgs);
    // What the inner message would be on its own: a ping the server answers.
    ASSERT_NE(std::unique_ptr<NetworkMessage>(
                  NetworkMessage::createFromByteArray(compressedPing, NetworkMessage::Sender::Client)),
        nullptr);
    client.sendBytes(tcpTestFrameOfPayload(mark + mark + qCompress(compressedPing.mid(2))));
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] {
            return log.contains(
                QtCriticalMsg, QStringLiteral("Cannot create NetworkMessage from DataFrame."));
        },
        10000));
    EXPECT_TRUE(log.contains(
        QtCriticalMsg, QStringLiteral("NetworkMessageWithCompressedArgsDataMark is unexpected")));
    // Only its bytes were held, as input: never a message's charge.
    EXPECT_LT(pool.peakMemoryCharged(), TcpMessageCost::MessageObjectCost);

    client.send(TcpPingRequest(3, 0, 0));
    // Answers come in the order of the requests: an answer to the refused ping would be first.
    ASSERT_TRUE(client.waitForPayloads(1, 60000));
    ASSERT_EQ(client.receivedPayloads().size(), 1);
    EXPECT_EQ(tcpTestPayloadType(client.receivedPayloads().at(0)).type, NetworkMessageType::TcpPingResponse);
    ASSERT_EQ(receiver.messages().size(), 1);
    EXPECT_EQ(receiver.messages().at(0).requestId, 3);
    EXPECT_TRUE(client.isConnected());
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return pool.memoryCharged() == 0; }, 60000));
}

INSTANTIATE_TEST_SUITE_P(Handshakes, TcpSocketWorkerCompressionTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool> &info) {
        return std::string(info.param ? "WithMark" : "WithoutMark");
    });

} // namespace
