/*
 * Runs a SorbelServer on a loopback port and talks to it with TLS clients that write and read
 * frames directly. The fixture stands in for request processing: it takes each message from the
 * server's networkMessage signal, records it in m_seen, and answers handshakes at once and pings
 * on a later turn. The tests then compare what the server reported with what the clients got back.
 * Clients and recording work on the test's thread, so nothing is received unless one of the
 * waiting helpers runs the event loop.
 */
#include "ServerCoreTestSupport.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "core/NetworkMessage.h"
#include "core/ResponseError.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "handshake_login_logout/HandshakeRequest.h"
#include "handshake_login_logout/HandshakeResponse.h"
#include "serialization/DataFrame.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using client_server_protocol::HandshakeRequest;
using client_server_protocol::HandshakeResponse;
using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::Request;
using client_server_protocol::ResponseError;
using client_server_protocol::TcpPingRequest;
using client_server_protocol::TcpPingResponse;

// A native client: TLS, then frames.
class ServerFrameTestClient
{
public:
    explicit ServerFrameTestClient(quint16 port)
        : m_socket(server_core_test::connectTls(port))
    {
        // The lambda keeps this, so the client must stay where it was built; the tests hold it by
        // unique_ptr. With the socket as context object, the connection ends with the socket.
        QObject::connect(m_socket.get(), &QSslSocket::readyRead, m_socket.get(), [this] {
            m_buffer += m_socket->readAll();
            // One readyRead can bring part of a frame or several frames. Complete ones are taken
            // off the front of m_buffer until a null frame says that no further one is there; the
            // rest waits for the next bytes.
            for (DataFrame frame = DataFrame::readFrom(&m_buffer, 64 * 1024 * 1024); !frame.isNull();
                 frame = DataFrame::readFrom(&m_buffer, 64 * 1024 * 1024)) {
                m_payloads.append(frame.data());
            }
        });
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and
        // googletest does not allow that in a constructor.
        EXPECT_TRUE(server_core_test::waitEncrypted(m_socket.get()));
    }

    void send(const NetworkMessage &message)
    {
        m_socket->write(DataFrame(message.toByteArray(false)).toByteArray());
        // Starts writing now instead of when the event loop next runs.
        m_socket->flush();
    }

    // count is the total since the client connected, not the number of new payloads.
    bool waitForPayloads(int count)
    {
        return test_support::runEventLoopUntil([&] { return m_payloads.size() >= count; });
    }

    // The type code of a received payload and whether it came compressed.
    std::pair<qint16, bool> typeOf(qsizetype index) const
    {
        const QByteArray &payload = m_payloads.at(index);
        // A payload starts with a little-endian 16-bit type code. In a compressed message that
        // place holds the mark, and the real type is in the two bytes after it, so such a payload
        // needs at least 4 bytes and a plain one 2.
        const qint16 first = qFromLittleEndian<qint16>(payload.constData());
        if (first == NetworkMessageType::NetworkMessageWithCompressedArgsDataMark)
            return {qFromLittleEndian<qint16>(payload.constData() + 2), true};
        return {first, false};
    }

    qsizetype payloadCount() const { return m_payloads.size(); }

private:
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    QList<QByteArray> m_payloads;
};

// One message as receive got it. requestId is 0 for a message that is not a request. The
// connection may be gone by the time a test reads the entry, so the pointer serves for comparison
// unless the client is known to be connected.
struct ServerFrameSeenMessage
{
    qint16 type;
    qint32 requestId;
    TcpConnection *connection;
    QThread *thread;
};

class ServerFrameConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // The engine must exist before the server, which gets a plain pointer to it.
        m_engine = server_core_test::engineWithStoredCertificate(
            m_folder.filePath(QStringLiteral("storage")), QStringLiteral("other"));
        const SorbelServerConfig config
            = server_core_test::loopbackServerConfig(m_folder.filePath(QStringLiteral("storage")));
        m_server = std::make_unique<SorbelServer>(config, m_engine->engine());
        // Request processing's part: record, and answer handshakes and pings.
        QObject::connect(m_server.get(), &SorbelServer::networkMessage, m_server.get(),
            [this](
                const NetworkMessage &message, TcpConnection *connection) { receive(message, connection); });
        m_server->restartTcpUdpListeners();
        // The configuration asks for port 0, so the real port is known only once the server
        // listens; 0 here means that it does not.
        ASSERT_NE(m_server->listeningHostPort().port(), 0);
    }

    void TearDown() override
    {
        // Takes things down against the order of their making: the clients, then the server, then
        // the engine that the server points to.
        m_clients.clear();
        m_server.reset();
        m_engine.reset();
    }

    void receive(const NetworkMessage &message, TcpConnection *connection)
    {
        const qint32 requestId = message.isRequest() ? static_cast<const Request &>(message).requestId() : 0;
        // Recorded before the answer goes out, so once a client has its answer, its message is in
        // m_seen.
        m_seen.append({message.type().value(), requestId, connection, QThread::currentThread()});
        if (message.type() == NetworkMessageType::HandshakeRequest) {
            const auto &handshake = static_cast<const HandshakeRequest &>(message);
            // The first test reads this version back from the connection.
            connection->setClientProtocolVersion(handshake.clientProtocolVersion());
            // The list of all type codes makes the response long enough to be compressed, which
            // the first test depends on.
            QList<qint16> types;
            for (const NetworkMessageType type : NetworkMessageType::allValues())
                types.append(type.value());
            connection->sendToClientWithDeletion(new HandshakeResponse(
                handshake.requestId(), ResponseError(), 21, 21, HostPort(), QByteArray(16, 's'), types));
        } else if (message.type() == NetworkMessageType::TcpPingRequest) {
            const auto &ping = static_cast<const TcpPingRequest &>(message);
            // Answered later through the pool, by the connection's id, as request handlers do.
            const QString connectionId = connection->connectionIdText();
            // Made now but sent on a later turn; the queued call either hands it to the connection
            // or deletes it, so it is freed once in both cases.
            auto *response = new TcpPingResponse(
                ping.requestId(), ping.clientTimestampUtcInMillis(), QDateTime::currentMSecsSinceEpoch());
            // The connection may close before the queued call runs. Looking it up by id then gives
            // null, where a kept pointer would be left dangling.
            QMetaObject::invokeMethod(
                m_server.get(),
                [this, connectionId, response] {
                    TcpConnection *target
                        = m_server->tcpConnectionPool()->connectionByConnectionId(connectionId);
                    if (target != nullptr)
                        target->sendToClientWithDeletion(response);
                    else
                        delete response;
                },
                Qt::QueuedConnection);
        }
    }

    quint16 port() const { return m_server->listeningHostPort().port(); }

    test_support::LogCapture m_log;
    test_support::TemporaryFolder m_folder;
    std::unique_ptr<server_core_test::TestEngine> m_engine;
    std::unique_ptr<SorbelServer> m_server;
    std::vector<std::unique_ptr<ServerFrameTestClient>> m_clients;
    QList<ServerFrameSeenMessage> m_seen;
};

TEST_F(ServerFrameConnectionTest, MessagesOfManyClientsReachTheServerSignalOnceEachAndAreAnswered)
{
    // With 6 clients and 3 pings the server should report 6 * (1 + 3) = 24 messages.
    constexpr int ClientCount = 6;
    constexpr int PingCount = 3;
    const qint16 mark = NetworkMessageType::NetworkMessageWithCompressedArgsDataMark;
    for (int i = 0; i < ClientCount; ++i) {
        m_clients.push_back(std::make_unique<ServerFrameTestClient>(port()));
        // Even clients accept compressed messages, odd ones do not.
        const QList<qint16> types = i % 2 == 0 ? QList<qint16> {1, 3, mark} : QList<qint16> {1, 3};
        // Request ids are spaced by client: client 2 sends 200 for the handshake and 201 to 203
        // for its pings, so a message that lands on the wrong connection shows up in the ids.
        m_clients.back()->send(HandshakeRequest(i * 100, 21, HostPort("127.0.0.1", port()), types));
        // The pings follow without waiting for the handshake's answer, so several frames may be
        // under way on one connection at once, which puts their order to the test.
        for (int k = 1; k <= PingCount; ++k)
            m_clients.back()->send(TcpPingRequest(i * 100 + k, k, 0));
    }
    for (const auto &client : m_clients)
        ASSERT_TRUE(client->waitForPayloads(1 + PingCount));
    // Leaves time for a message reported twice to arrive; without it the count below could be
    // taken too early to notice one.
    test_support::runEventLoopFor(100);

    ASSERT_EQ(m_seen.size(), ClientCount * (1 + PingCount));
    EXPECT_EQ(m_server->tcpConnectionPool()->connectionCount(), ClientCount);
    QSet<TcpConnection *> connections;
    for (const ServerFrameSeenMessage &seen : std::as_const(m_seen)) {
        // The signal's handler must run on the application's main thread, whichever thread read
        // the socket.
        EXPECT_EQ(seen.thread, QCoreApplication::instance()->thread());
        connections.insert(seen.connection);
    }
    // Fatal, because the loop below would check too few connections if two clients shared one.
    ASSERT_EQ(connections.size(), ClientCount);
    for (TcpConnection *connection : std::as_const(connections)) {
        QList<qint32> ids;
        for (const ServerFrameSeenMessage &seen : std::as_const(m_seen)) {
            if (seen.connection == connection)
                ids.append(seen.requestId);
        }
        // One client's messages, each once, in the order sent.
        ASSERT_EQ(ids.size(), 1 + PingCount);
        // Rising by one from the first id shows both order and origin: for client 2 the ids must
        // be 200, 201, 202, 203.
        for (int k = 1; k <= PingCount; ++k)
            EXPECT_EQ(ids.at(k), ids.first() + k);
        EXPECT_EQ(connection->clientProtocolVersion(), 21);
    }
    for (int i = 0; i < ClientCount; ++i) {
        // Payload 0 is the handshake's response because receive answers it directly, while the
        // pings are answered by queued calls. Those run in the order they were posted, so ping k
        // is payload k.
        const ServerFrameTestClient &client = *m_clients[size_t(i)];
        // The handshake response (over 256 argument bytes) is compressed exactly for the
        // clients that listed the mark; the small ping responses never are.
        EXPECT_EQ(client.typeOf(0), std::make_pair(qint16(NetworkMessageType::HandshakeResponse), i % 2 == 0))
            << "client " << i;
        for (int k = 1; k <= PingCount; ++k)
            EXPECT_EQ(client.typeOf(k), std::make_pair(qint16(NetworkMessageType::TcpPingResponse), false));
    }
}

TEST_F(ServerFrameConnectionTest, AClosedClientsConnectionLeavesThePool)
{
    m_clients.push_back(std::make_unique<ServerFrameTestClient>(port()));
    // A ping needs no handshake here, as receive answers it without one. Its answer shows that the
    // connection is set up and that m_seen has an entry.
    m_clients.back()->send(TcpPingRequest(1, 0, 0));
    ASSERT_TRUE(m_clients.back()->waitForPayloads(1));
    ASSERT_EQ(m_server->tcpConnectionPool()->connectionCount(), 1);
    // The id is copied while the connection still exists; after the client has gone, the pointer
    // in m_seen must not be followed.
    const QString id = m_seen.first().connection->connectionIdText();
    // Destroying the client closes its socket. The server learns of it later, hence the wait for
    // the pool to become empty.
    m_clients.clear();
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return m_server->tcpConnectionPool()->connectionCount() == 0; }));
    // The connection must be gone from the lookup by id as well as from the count.
    EXPECT_EQ(m_server->tcpConnectionPool()->connectionByConnectionId(id), nullptr);
}

} // namespace
