#include "ServerCoreTestSupport.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "core/NetworkMessage.h"
#include "diagnostics/TcpPingRequest.h"
#include "diagnostics/TcpPingResponse.h"
#include "listener/TcpListener.h"
#include "serialization/DataFrame.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSslSocket>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using client_server_protocol::NetworkMessage;
using client_server_protocol::NetworkMessageType;
using client_server_protocol::TcpPingRequest;
using client_server_protocol::TcpPingResponse;

// The n-th address of a flood's own /16 of loopback.
QHostAddress mixedFloodSource(int subnet, int n)
{
    return QHostAddress(QStringLiteral("127.%1.%2.%3").arg(subnet).arg(n / 250).arg(1 + n % 250));
}

std::unique_ptr<QTcpSocket> mixedFloodClient(const QHostAddress &from, quint16 port, const QByteArray &bytes)
{
    auto socket = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(socket->bind(from)) << from.toString().toStdString();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!bytes.isEmpty())
        socket->write(bytes);
    return socket;
}

// A client that makes a TLS handshake, sends the frame protocol's ping and waits for its answer;
// when the server closes it before (its place in detection gave way), it connects again.
class MixedFloodLogin
{
public:
    MixedFloodLogin(const QHostAddress &from, quint16 port)
        : m_from(from)
        , m_port(port)
    {
        connectAgain();
    }

    ~MixedFloodLogin()
    {
        if (m_socket)
            m_socket->disconnect();
    }

    bool isAnswered() const { return m_isAnswered; }
    int attempts() const { return m_attempts; }

private:
    void connectAgain()
    {
        ++m_attempts;
        m_buffer.clear();
        if (m_socket)
            m_socket->disconnect();
        m_socket = std::make_unique<QSslSocket>();
        QSslSocket *socket = m_socket.get();
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        EXPECT_TRUE(socket->bind(m_from));
        QObject::connect(socket, &QSslSocket::encrypted, socket,
            [socket] { socket->write(DataFrame(TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray()); });
        QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            m_buffer += socket->readAll();
            if (!DataFrame::readFrom(&m_buffer, 1024 * 1024).isNull())
                m_isAnswered = true;
        });
        QObject::connect(socket, &QSslSocket::disconnected, socket, [this] {
            if (!m_isAnswered)
                QMetaObject::invokeMethod(
                    &m_context, [this] { connectAgain(); }, Qt::QueuedConnection);
        });
        socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    }

    const QHostAddress m_from;
    const quint16 m_port;
    // Receives the call that connects again, so that the socket it replaces is not its receiver.
    QObject m_context;
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    bool m_isAnswered = false;
    int m_attempts = 0;
};

} // namespace

// Silent connections from 1,500 addresses, each its own peer, fill the sockets in detection
// many times over while junk and plain HTTP come from fresh addresses and real clients make TLS
// handshakes and send their first frame: places give way all the time, between accept,
// classification and hand-over. The server stays up and every client's frame is answered.
TEST(TcpListenerMixedFloodTest, SilentJunkAndHttpFromThousandsOfAddressesLeaveEveryLoginAnswered)
{
    constexpr int SilentAddresses = 1500;
    constexpr int PoolSize = 256;
    constexpr int Logins = 30;
    test_support::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    const QString storage = folder.filePath(QStringLiteral("storage"));
    auto engine = server_core_test::engineWithStoredCertificate(storage, QStringLiteral("other"));
    SorbelServerConfig config = server_core_test::loopbackServerConfig(storage);
    config.listenerSettings.maxUndecidedSockets = PoolSize;
    // Nothing leaves detection by time while the test runs.
    config.listenerSettings.detectionTimeoutMillis = 600000;
    auto server = std::make_unique<SorbelServer>(config, engine->engine());
    int pings = 0;
    QObject::connect(server.get(), &SorbelServer::networkMessage, server.get(),
        [&pings](const NetworkMessage &message, TcpConnection *connection) {
            if (message.type() != NetworkMessageType::TcpPingRequest)
                return;
            ++pings;
            const auto &ping = static_cast<const client_server_protocol::TcpPingRequest &>(message);
            connection->sendToClientWithDeletion(new TcpPingResponse(
                ping.requestId(), ping.clientTimestampUtcInMillis(), QDateTime::currentMSecsSinceEpoch()));
        });
    server->restartTcpUdpListeners();
    const quint16 port = server->listeningHostPort().port();
    ASSERT_NE(port, 0);

    std::vector<std::unique_ptr<QTcpSocket>> silent;
    std::vector<std::unique_ptr<QTcpSocket>> others;
    std::vector<std::unique_ptr<MixedFloodLogin>> logins;
    for (int i = 0; i < SilentAddresses; ++i) {
        silent.push_back(mixedFloodClient(mixedFloodSource(6, i), port, QByteArray()));
        if (i % 5 == 0)
            others.push_back(
                mixedFloodClient(mixedFloodSource(7, i), port, QByteArrayLiteral("\x01junk!\x02\x03")));
        if (i % 5 == 2) {
            others.push_back(mixedFloodClient(
                mixedFloodSource(8, i), port, QByteArrayLiteral("GET / HTTP/1.1\r\nHost: x\r\n\r\n")));
        }
        if (i % (SilentAddresses / Logins) == 3)
            logins.push_back(std::make_unique<MixedFloodLogin>(mixedFloodSource(9, i), port));
        // The server's thread accepts as the clients come.
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(logins.size(), size_t(Logins));

    const auto answered = [&logins] {
        return std::count_if(
            logins.cbegin(), logins.cend(), [](const auto &login) { return login->isAnswered(); });
    };
    // As long as logins are answered.
    EXPECT_TRUE(test_support::runEventLoopWhileProgressing(
        [&] { return answered() == Logins; }, [&] { return qint64(answered()); }))
        << answered() << " of " << Logins << " answered";
    // The silent sockets gave way to the newcomers: all but the pool's last ones were closed.
    const auto silentClosed = [&silent] {
        return std::count_if(silent.cbegin(), silent.cend(),
            [](const auto &socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
    };
    EXPECT_TRUE(
        test_support::runEventLoopUntil([&] { return silentClosed() >= SilentAddresses - PoolSize; }, 120000))
        << silentClosed();
    // Junk and HTTP were each closed (nobody takes HTTP here).
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] {
            return std::all_of(others.cbegin(), others.cend(),
                [](const auto &socket) { return socket->state() == QAbstractSocket::UnconnectedState; });
        },
        120000));

    // Alive: one more is answered, and nothing is left in flight.
    MixedFloodLogin last(QHostAddress(QStringLiteral("127.9.255.1")), port);
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return last.isAnswered(); }, 60000));
    // Each client's frame reached the server once.
    EXPECT_EQ(pings, Logins + 1);
    logins.clear();
    silent.clear();
    others.clear();
    server.reset();
    engine.reset();
}
