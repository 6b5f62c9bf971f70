#include "ServerCoreTestSupport.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionPool.h"
#include "core/NetworkMessage.h"
#include "diagnostics/PeerLogLimiter.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "serialization/DataFrame.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QSet>
#include <QSslSocket>
#include <QTcpSocket>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::Request;
using client_server_protocol::TcpPingRequest;
using client_server_protocol::TcpPingResponse;

constexpr int AddressFloodTableSize = 64;

// The n-th source address of the flood, in 127.1.0.0/16.
QHostAddress addressFloodSource(int n)
{
    return QHostAddress(QStringLiteral("127.1.%1.%2").arg(n / 250).arg(1 + n % 250));
}

// Connects from the given loopback address and sends eight bytes of no protocol.
std::unique_ptr<QTcpSocket> addressFloodJunkClient(const QHostAddress &from, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(socket->bind(from)) << from.toString().toStdString();
    socket->connectToHost(QHostAddress::LocalHost, port);
    socket->write(QByteArrayLiteral("\x01junk!\x02\x03"));
    return socket;
}

class TcpListenerAddressFloodTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_engine = server_core_test::engineWithStoredCertificate(
            m_folder.filePath(QStringLiteral("storage")), QStringLiteral("other"));
        SorbelServerConfig config
            = server_core_test::loopbackServerConfig(m_folder.filePath(QStringLiteral("storage")));
        // A small table of the listener's own, in which no interval ends while the test runs,
        // however slowly.
        m_peerLines = std::make_shared<PeerLogLimiter>(PeerLogLimiter::Policy {1, 3600 * 1000,
            AddressFloodTableSize, PeerLogLimiter::LeftOut::Summarised, PeerLogLimiter::Flush::OnCall});
        config.listenerSettings.peerLogLimiter = m_peerLines;
        config.listenerSettings.limitWarningIntervalMillis = 3600 * 1000;
        m_server = std::make_unique<SorbelServer>(config, m_engine->engine());
        // Request processing's part: answer pings, and tell which were seen in which order.
        QObject::connect(m_server.get(), &SorbelServer::networkMessage, m_server.get(),
            [this](const NetworkMessage &message, TcpConnection *connection) {
                if (message.type() != NetworkMessageType::TcpPingRequest)
                    return;
                const auto &ping = static_cast<const TcpPingRequest &>(message);
                m_seenPings.append(ping.requestId());
                connection->sendToClientWithDeletion(new TcpPingResponse(ping.requestId(),
                    ping.clientTimestampUtcInMillis(), QDateTime::currentMSecsSinceEpoch()));
            });
        QObject::connect(m_server->tcpConnectionPool(), &TcpConnectionPool::connectionCreated, m_server.get(),
            [this](TcpConnection *connection) { m_created.append(connection); });
        m_server->restartTcpUdpListeners();
        ASSERT_NE(port(), 0);
    }

    void TearDown() override
    {
        m_client.reset();
        m_server.reset();
        m_engine.reset();
    }

    quint16 port() const { return m_server->listeningHostPort().port(); }

    // A logged-in frame client on 127.0.0.1 whose answers are collected.
    void connectClient()
    {
        m_client = server_core_test::connectTls(port());
        QObject::connect(m_client.get(), &QSslSocket::readyRead, m_client.get(), [this] {
            m_buffer += m_client->readAll();
            for (DataFrame frame = DataFrame::readFrom(&m_buffer, 1024 * 1024); !frame.isNull();
                 frame = DataFrame::readFrom(&m_buffer, 1024 * 1024)) {
                m_answerTypes.append(qFromLittleEndian<qint16>(frame.data().constData()));
            }
        });
        ASSERT_TRUE(server_core_test::waitEncrypted(m_client.get()));
        ping(1);
        ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_answerTypes.size() == 1; }));
        ASSERT_EQ(m_created.size(), 1);
        m_created.first()->setUserSessionId(QByteArrayLiteral("session-of-the-client"));
    }

    void ping(qint32 requestId)
    {
        m_client->write(DataFrame(TcpPingRequest(requestId, 0, 0).toByteArray(false)).toByteArray());
        m_client->flush();
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<server_core_test::TestEngine> m_engine;
    std::shared_ptr<PeerLogLimiter> m_peerLines;
    std::unique_ptr<SorbelServer> m_server;
    std::unique_ptr<QSslSocket> m_client;
    QByteArray m_buffer;
    QList<qint16> m_answerTypes;
    QList<qint32> m_seenPings;
    QList<TcpConnection *> m_created;
};

// Junk from many more source addresses than the listener's log table holds: a logged-in
// client's pings are answered in order between the flood's connections; the log holds one exact
// line for each of the first peers the table has room for, none for the others, and summaries
// that account for every line left out, once the table is full and when the listener goes.
TEST_F(TcpListenerAddressFloodTest, FreshAddressesLogNoMoreThanTheTableHoldsAndPingsAreAnswered)
{
    test_support::LogCapture log;
    connectClient();
    constexpr int Addresses = 400;
    constexpr int Repeated = 20;
    constexpr int Batch = 20;
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    qint32 nextPing = 2;
    for (int i = 0; i < Addresses + Repeated; ++i) {
        // The first addresses come again at the end.
        flood.push_back(
            addressFloodJunkClient(addressFloodSource(i < Addresses ? i : i - Addresses), port()));
        if (i % Batch == Batch - 1) {
            ping(nextPing);
            const qsizetype expected = nextPing;
            ASSERT_TRUE(test_support::runEventLoopUntil([&] { return m_answerTypes.size() == expected; }))
                << "ping " << nextPing;
            ++nextPing;
        }
    }
    for (const auto &socket : flood) {
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return socket->state() == QAbstractSocket::UnconnectedState; }, 60000));
    }
    // Every ping answered, in the order sent.
    QList<qint32> inOrder;
    for (qint32 id = 1; id < nextPing; ++id)
        inOrder.append(id);
    EXPECT_EQ(m_seenPings, inOrder);
    EXPECT_EQ(m_answerTypes, QList<qint16>(inOrder.size(), qint16(NetworkMessageType::TcpPingResponse)));
    EXPECT_EQ(m_client->state(), QAbstractSocket::ConnectedState);

    const QList<test_support::CapturedLogLine> exact
        = log.linesContaining(QStringLiteral("Unknown protocol on"));
    QSet<QString> peers;
    for (const test_support::CapturedLogLine &line : exact) {
        EXPECT_EQ(line.type, QtCriticalMsg);
        EXPECT_TRUE(line.text.startsWith(QStringLiteral("Unknown protocol on 127.1.")))
            << line.text.toStdString();
        peers.insert(line.text);
    }
    // One line for each peer the table had room for, and only one.
    EXPECT_EQ(exact.size(), AddressFloodTableSize);
    EXPECT_EQ(peers.size(), exact.size());

    // The listener goes and its table tells what it left out. Every junk connection is in an
    // exact line or in a summary's count. Only the listener's summaries count: the TLS sockets'
    // summaries of the process (of connections of earlier tests too) may be told meanwhile.
    m_client.reset();
    m_server.reset();
    m_peerLines->flushAll();
    qint64 leftOut = 0;
    qsizetype summaryLines = 0;
    for (const test_support::CapturedLogLine &line : log.linesContaining(QStringLiteral("were left out"))) {
        if (!line.text.contains(QStringLiteral("\"Unknown protocol on\""))
            && !line.text.contains(QStringLiteral("peers past the log table"))) {
            continue;
        }
        EXPECT_EQ(line.type, QtWarningMsg);
        ++summaryLines;
        leftOut += line.text.section(QLatin1Char(' '), 0, 0).toLongLong();
    }
    EXPECT_EQ(exact.size() + leftOut, Addresses + Repeated);
    // The addresses past the table's room in one line; the first ones again in the summary of
    // their kind (they keep their places: the table is of this minute's peers).
    EXPECT_TRUE(log.contains(QtWarningMsg,
        QStringLiteral("%1 more lines about peers past the log table were left out in the last minute: too "
                       "many peers to tell apart")
            .arg(Addresses - AddressFloodTableSize)))
        << summaryLines;
    EXPECT_TRUE(log.contains(QtWarningMsg,
        QStringLiteral(
            "%1 more lines \"Unknown protocol on\" about %1 peers were left out in the last minute")
            .arg(Repeated)))
        << summaryLines;
    EXPECT_EQ(summaryLines, 2);
}

} // namespace
