#include "ServerErrorEvent.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "TcpConnectionTestSupport.h"
#include "diagnostics/TcpPingRequest.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using client_server_protocol::HandshakeRequest;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::ServerErrorEvent;
using client_server_protocol::TcpPingRequest;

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

    // Before any handshake nothing is compressed.
    connection->sendToClientWithDeletion(new ServerErrorEvent(QString(1000, 'e')));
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

INSTANTIATE_TEST_SUITE_P(Handshakes, TcpSocketWorkerCompressionTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool> &info) {
        return std::string(info.param ? "WithMark" : "WithoutMark");
    });

} // namespace
