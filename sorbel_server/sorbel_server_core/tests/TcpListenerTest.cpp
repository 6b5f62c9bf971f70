#include "listener/TcpListener.h"
#include "ServerCoreTestSupport.h"
#include "diagnostics/PeerLogLimiter.h"
#include "listener/TcpSocketProtocolResolver.h"
#include "ssl/SocketEncryption.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslSocket>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <memory>
#include <vector>

namespace {

constexpr int ListenerTestDetectionMillis = 1000;
// For the cases that must end before the time limit: far beyond every wait of the test, so an
// end can only come from the bytes or from the client.
constexpr int ListenerTestUnreachedDetectionMillis = 600 * 1000;

enum class ListenerTestOutcome {
    DataFrame,
    Http,
    WebSocket,
    // Closed by the server for a reason that its log line names, well before the time limit.
    Closed,
    // Closed silently when the time limit ends.
    ClosedAtTimeLimit,
    // The client goes away first; the server forgets the connection at once.
    ClientLeaves,
};

enum class ListenerTestTransport {
    Plain,
    Tls,
    PlainFrom127002,
};

struct ListenerTestCase
{
    const char *name;
    ListenerTestTransport transport;
    QByteArray bytes;
    ListenerTestOutcome outcome;
    QString logFragment = QString();
};

QByteArray listenerTestLongHead(int size, bool withLineEnds)
{
    QByteArray head = withLineEnds ? QByteArrayLiteral("GET / HTTP/1.1\r\n") : QByteArrayLiteral("GET /");
    while (head.size() < size)
        head.append(withLineEnds ? QByteArrayLiteral("X-Filler: abcdefghijklmnopqrstuvwxyz\r\n") : "a");
    if (withLineEnds) {
        // Cut to the size without leaving a blank line at the end.
        head.truncate(size);
        if (head.endsWith('\n'))
            head[size - 1] = 'x';
    }
    head.truncate(size);
    return head;
}

class TcpListenerTest : public ::testing::Test
{
protected:
    struct HandedSocket
    {
        ListenerTestOutcome kind;
        std::unique_ptr<QTcpSocket> socket;
    };

    void SetUp() override { startListener(ListenerTestDetectionMillis); }

    void startListener(int detectionMillis)
    {
        m_handed.clear();
        m_listener.reset();
        m_detectionMillis = detectionMillis;
        TcpListenerSettings settings;
        settings.detectionTimeoutMillis = detectionMillis;
        // Every case logs its own line, though all come from one address: a table of the
        // listener's own without intervals.
        settings.limitWarningIntervalMillis = 0;
        settings.peerLogLimiter = std::make_shared<PeerLogLimiter>(PeerLogLimiter::Policy {
            1, 0, 1, PeerLogLimiter::LeftOut::Summarised, PeerLogLimiter::Flush::OnCall});
        settings.setBlockedAddresses({QStringLiteral("127.0.0.2")});
        const SslCertificate pair = server_core_test::fixtureCertificate(QStringLiteral("server"));
        ASSERT_FALSE(pair.isNull());
        m_listener = std::make_unique<TcpListener>(HostPort(QStringLiteral("127.0.0.1"), 0),
            pair.certificate(), pair.privateKey(), nullptr, settings);
        ASSERT_TRUE(m_listener->isListening());
        QObject::connect(m_listener.get(), &TcpListener::newDataFrameConnection, m_listener.get(),
            [this](QTcpSocket *socket) { hand(ListenerTestOutcome::DataFrame, socket); });
        QObject::connect(m_listener.get(), &TcpListener::newHttpConnection, m_listener.get(),
            [this](QTcpSocket *socket) { hand(ListenerTestOutcome::Http, socket); });
        QObject::connect(m_listener.get(), &TcpListener::newWebSocketConnection, m_listener.get(),
            [this](QTcpSocket *socket) { hand(ListenerTestOutcome::WebSocket, socket); });
    }

    void TearDown() override
    {
        m_handed.clear();
        m_listener.reset();
    }

    void hand(ListenerTestOutcome kind, QTcpSocket *socket)
    {
        m_handed.push_back({kind, std::unique_ptr<QTcpSocket>(socket)});
    }

    qsizetype resolverCount() const { return m_listener->undecidedSocketCount(); }

    std::unique_ptr<QSslSocket> connectClient(ListenerTestTransport transport)
    {
        if (transport == ListenerTestTransport::Tls) {
            auto client = server_core_test::connectTls(m_listener->serverPort());
            EXPECT_TRUE(server_core_test::waitEncrypted(client.get()));
            return client;
        }
        auto client = std::make_unique<QSslSocket>();
        if (transport == ListenerTestTransport::PlainFrom127002) {
            EXPECT_TRUE(client->bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
        }
        bool connected = false;
        QObject::connect(
            client.get(), &QAbstractSocket::connected, client.get(), [&connected] { connected = true; });
        client->connectToHost(QStringLiteral("127.0.0.1"), m_listener->serverPort());
        EXPECT_TRUE(test_support::runEventLoopUntil([&connected] { return connected; }));
        return client;
    }

    void runCase(const ListenerTestCase &testCase)
    {
        SCOPED_TRACE(testCase.name);
        const int detectionMillis = testCase.outcome == ListenerTestOutcome::ClosedAtTimeLimit
            ? ListenerTestDetectionMillis
            : ListenerTestUnreachedDetectionMillis;
        if (detectionMillis != m_detectionMillis) {
            startListener(detectionMillis);
        }
        ASSERT_TRUE(test_support::runEventLoopUntil([this] { return resolverCount() == 0; }));
        m_handed.clear();
        test_support::LogCapture log;

        // The resolver's time limit starts at accept, or when the TLS handshake starts: a lower
        // bound is measured from before the connection.
        QElapsedTimer sinceConnect;
        sinceConnect.start();
        auto client = connectClient(testCase.transport);
        if (testCase.transport != ListenerTestTransport::PlainFrom127002) {
            ASSERT_EQ(client->state(), QAbstractSocket::ConnectedState);
            ASSERT_TRUE(test_support::runEventLoopUntil([this] { return resolverCount() == 1; }));
        }
        client->write(testCase.bytes);
        client->flush();

        if (testCase.outcome == ListenerTestOutcome::ClientLeaves) {
            client->disconnectFromHost();
            EXPECT_TRUE(test_support::runEventLoopUntil([this] { return resolverCount() == 0; }));
            EXPECT_TRUE(m_handed.empty());
            EXPECT_TRUE(log.linesContaining(QStringLiteral("protocol")).isEmpty());
            return;
        }

        ASSERT_TRUE(test_support::runEventLoopUntil(
            [&] { return !m_handed.empty() || client->state() == QAbstractSocket::UnconnectedState; }));
        switch (testCase.outcome) {
        case ListenerTestOutcome::DataFrame:
        case ListenerTestOutcome::Http:
        case ListenerTestOutcome::WebSocket: {
            ASSERT_EQ(m_handed.size(), 1u);
            EXPECT_EQ(m_handed.front().kind, testCase.outcome);
            QTcpSocket *handed = m_handed.front().socket.get();
            ASSERT_NE(handed, nullptr);
            EXPECT_EQ(handed->thread(), m_listener->thread());
            EXPECT_EQ(
                SocketEncryption::isEncrypted(handed), testCase.transport == ListenerTestTransport::Tls);
            EXPECT_EQ(handed->readBufferSize(), 0);
            // The receiver still finds every byte the client sent.
            EXPECT_TRUE(test_support::runEventLoopUntil(
                [&] { return handed->bytesAvailable() >= testCase.bytes.size(); }));
            EXPECT_EQ(handed->readAll(), testCase.bytes);
            EXPECT_EQ(resolverCount(), 0);
            break;
        }
        case ListenerTestOutcome::Closed:
            EXPECT_TRUE(m_handed.empty());
            EXPECT_TRUE(log.contains(testCase.logFragment)) << testCase.logFragment.toStdString();
            break;
        case ListenerTestOutcome::ClosedAtTimeLimit:
            EXPECT_TRUE(m_handed.empty());
            // The light timer may fire up to 25 ms early.
            EXPECT_GE(sinceConnect.elapsed(), ListenerTestDetectionMillis - 30);
            EXPECT_FALSE(log.contains(QStringLiteral("protocol")));
            break;
        case ListenerTestOutcome::ClientLeaves:
            break;
        }
    }

    std::unique_ptr<TcpListener> m_listener;
    int m_detectionMillis = 0;
    std::vector<HandedSocket> m_handed;
};

} // namespace

TEST_F(TcpListenerTest, FirstBytesDecideTheProtocol)
{
    using Outcome = ListenerTestOutcome;
    using Transport = ListenerTestTransport;
    const QByteArray clientHelloStart("\x16\x03\x01\x00\xa0\x01\x00\x00", 8);
    const QByteArray upgrade = "Upgrade: websocket\r\n";
    const QByteArray connection = "Connection: Upgrade\r\n";
    const QByteArray get = "GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const QString unknown = QStringLiteral("Unknown protocol on 127.0.0.1");

    const std::vector<ListenerTestCase> cases = {
        {"fewer than 8 bytes, then silence", Transport::Plain, "GET /", Outcome::ClosedAtTimeLimit},
        {"disconnect before a decision", Transport::Plain, "GE", Outcome::ClientLeaves},
        {"start of a ClientHello, then silence", Transport::Plain, clientHelloStart,
            Outcome::ClosedAtTimeLimit},
        {"frame magic in plain text", Transport::Plain, "REDODED:\x01\x02", Outcome::Closed,
            QStringLiteral("DataFrame protocol on non-encrypted socket is not supported 127.0.0.1")},
        {"frame magic over TLS", Transport::Tls, "REDODED:\x05\x00\x00\x00", Outcome::DataFrame},
        {"ClientHello inside TLS", Transport::Tls, clientHelloStart, Outcome::Closed,
            QStringLiteral(
                "Trying to initiate SSL-Handshake on already encrypted socket, aborting connection...")},
        {"unknown bytes", Transport::Plain, "HELLO123", Outcome::Closed, unknown},
        // No protocol begins so: no need to wait for more.
        {"one byte of no protocol", Transport::Plain, "Z", Outcome::Closed, unknown},
        {"the start of a method gone wrong", Transport::Plain, "POX", Outcome::Closed, unknown},
        {"one byte of a TLS record, then silence", Transport::Plain, "\x16", Outcome::ClosedAtTimeLimit},
        {"lower-case method", Transport::Plain, "get / HTTP/1.1\r\n\r\n", Outcome::Closed, unknown},
        {"blocked peer", Transport::PlainFrom127002, "GET / HTTP/1.1\r\n\r\n", Outcome::Closed,
            QStringLiteral("Blocked: 127.0.0.2")},
        {"GET with a complete head", Transport::Plain, get + "\r\n", Outcome::Http},
        {"GET over TLS", Transport::Tls, get + "\r\n", Outcome::Http},
        {"upgrade, then connection, before the blank line", Transport::Plain, get + upgrade + connection,
            Outcome::WebSocket},
        {"connection, then upgrade, before the blank line", Transport::Plain, get + connection + upgrade,
            Outcome::WebSocket},
        {"WebSocket over TLS", Transport::Tls, get + connection + upgrade + "\r\n", Outcome::WebSocket},
        {"only the upgrade line", Transport::Plain, get + upgrade + "\r\n", Outcome::Http},
        {"only the connection line", Transport::Plain, get + connection + "\r\n", Outcome::Http},
        {"one upgrade line and no end of the head", Transport::Plain, get + upgrade,
            Outcome::ClosedAtTimeLimit},
        // Field names and tokens in any case; Connection as a list of tokens.
        {"upgrade header in lower case", Transport::Plain,
            get + "upgrade: websocket\r\n" + connection + "\r\n", Outcome::WebSocket},
        {"upgrade value in another case", Transport::Plain,
            get + "Upgrade: WebSocket\r\n" + connection + "\r\n", Outcome::WebSocket},
        {"keep-alive before Upgrade", Transport::Plain,
            get + upgrade + "Connection: keep-alive, Upgrade\r\n" + "\r\n", Outcome::WebSocket},
        {"upgrade among tokens, in lower case, without spaces", Transport::Tls,
            get + "CONNECTION:keep-alive,upgrade,close\r\n" + "Upgrade:\twebsocket \r\n" + "\r\n",
            Outcome::WebSocket},
        {"only keep-alive", Transport::Plain, get + upgrade + "Connection: keep-alive\r\n" + "\r\n",
            Outcome::Http},
        {"a token that only starts with upgrade", Transport::Plain,
            get + upgrade + "Connection: keep-alive, Upgraded\r\n" + "\r\n", Outcome::Http},
        {"upgrade to another protocol", Transport::Plain, get + "Upgrade: h2c\r\n" + connection + "\r\n",
            Outcome::Http},
        {"upgrade to websocket among others", Transport::Plain,
            get + "Upgrade: websocket, h2c\r\n" + connection + "\r\n", Outcome::Http},
        {"upgrade lines after the end of the head", Transport::Plain, get + "\r\n" + upgrade + connection,
            Outcome::Http},
        {"POST with both upgrade lines", Transport::Plain, "POST /events HTTP/1.1\r\n" + upgrade + connection,
            Outcome::Http},
        {"HEAD", Transport::Plain, "HEAD / HTTP/1.1\r\n", Outcome::Http},
        {"POST", Transport::Plain, "POST / HTTP/1.1\r\n", Outcome::Http},
        {"PUT", Transport::Plain, "PUT / HTTP/1.1\r\n", Outcome::Http},
        {"DELETE", Transport::Plain, "DELETE / HTTP/1.1\r\n", Outcome::Http},
        {"CONNECT", Transport::Plain, "CONNECT host:1 HTTP/1.1\r\n", Outcome::Http},
        {"OPTIONS", Transport::Plain, "OPTIONS * HTTP/1.1\r\n", Outcome::Http},
        {"TRACE", Transport::Plain, "TRACE / HTTP/1.1\r\n", Outcome::Http},
        {"PATCH without a blank after it", Transport::Plain, "PATCHING", Outcome::Http},
        {"head of 32768 bytes without line ends", Transport::Plain, listenerTestLongHead(32768, false),
            Outcome::ClosedAtTimeLimit},
        {"head of 32769 bytes without line ends", Transport::Plain, listenerTestLongHead(32769, false),
            Outcome::Closed, unknown},
        {"head of 32769 bytes with line ends", Transport::Plain, listenerTestLongHead(32769, true),
            Outcome::Closed, unknown},
    };
    for (const ListenerTestCase &testCase : cases)
        runCase(testCase);
}

TEST_F(TcpListenerTest, SocketWithoutReceiverIsClosedAndDeleted)
{
    const SslCertificate pair = server_core_test::fixtureCertificate(QStringLiteral("server"));
    TcpListener bare(HostPort(QStringLiteral("127.0.0.1"), 0), pair.certificate(), pair.privateKey());
    ASSERT_TRUE(bare.isListening());
    auto client = server_core_test::connectTls(bare.serverPort());
    ASSERT_TRUE(server_core_test::waitEncrypted(client.get()));
    test_support::LogCapture log;
    client->write("REDODED:");
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&client] { return client->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("No receiver for the connection of 127.0.0.1")));
    EXPECT_TRUE(test_support::runEventLoopUntil([&bare] { return bare.undecidedSocketCount() == 0; }));
}

// A hundred junk connections of one address, and as many whose TLS handshake fails, log one
// line of each kind per warning interval, not one per connection. The lines of the TLS layer
// are limited per address for the whole process, so the clients come from a loopback address
// of their own, which no other test (nor an earlier run of this one) has used.
TEST(TcpListenerLogTest, JunkConnectionsOfOneAddressLogOneLinePerInterval)
{
    static int runs = 0;
    const QHostAddress source(QStringLiteral("127.0.%1.%2").arg(101 + runs / 250).arg(1 + runs % 250));
    ++runs;
    test_support::LogCapture log;
    const SslCertificate pair = server_core_test::fixtureCertificate(QStringLiteral("server"));
    ASSERT_FALSE(pair.isNull());
    TcpListener listener(HostPort(QStringLiteral("127.0.0.1"), 0), pair.certificate(), pair.privateKey());
    ASSERT_TRUE(listener.isListening());
    const QByteArray junkHandshake("\x16\x03\x01\x00\x05\x01\x00\x00\x01\x00", 10);
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 100; ++i) {
        for (const QByteArray &bytes : {QByteArray("HELLO123"), junkHandshake}) {
            auto client = std::make_unique<QTcpSocket>();
            ASSERT_TRUE(client->bind(source, 0)) << client->errorString().toStdString();
            client->connectToHost(QHostAddress::LocalHost, listener.serverPort());
            client->write(bytes);
            clients.push_back(std::move(client));
        }
    }
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] {
            return std::all_of(clients.cbegin(), clients.cend(),
                [](const auto &client) { return client->state() == QAbstractSocket::UnconnectedState; });
        },
        60000));
    EXPECT_EQ(log.linesContaining(QStringLiteral("Unknown protocol on ") + source.toString()).size(), 1);
    EXPECT_EQ(log.linesContaining(QStringLiteral("TLS handshake with ") + source.toString()).size(), 1);
}

// The listener's lines about peers and the TLS layer's share the process's one table with
// every other part: while it is full of peers heard of this minute, a junk connection and a
// failed handshake of a newcomer are left out like any other newcomer's lines, and told in the
// one line for the lines past the table; so a minute logs at most the table size, plus one
// summary per kind, plus one, for the whole process.
TEST(TcpListenerLogTest, TheListenerAndTheTlsLayerShareTheProcessTable)
{
    const std::shared_ptr<PeerLogLimiter> table = PeerLogLimiter::processWide();
    // On a clock that stands still, so that the minute does not end while the test runs; the
    // table goes back to the real clock, empty, however the test ends.
    table->flushAll();
    table->setClock([] { return qint64(0); });
    struct RealClockAgain
    {
        PeerLogLimiter *table;
        ~RealClockAgain()
        {
            table->setClock({});
            table->flushAll();
        }
    } const restore {table.get()};
    for (int i = 0; i < PeerLogLimiter::DefaultMaxEntries; ++i) {
        table->admit(QHostAddress(quint32(0x0A000000 + i)), QStringLiteral("Another part's line"));
    }
    ASSERT_EQ(table->trackedCount(), PeerLogLimiter::DefaultMaxEntries);

    const QHostAddress source(QStringLiteral("127.0.99.1"));
    test_support::LogCapture log;
    const SslCertificate pair = server_core_test::fixtureCertificate(QStringLiteral("server"));
    ASSERT_FALSE(pair.isNull());
    TcpListener listener(HostPort(QStringLiteral("127.0.0.1"), 0), pair.certificate(), pair.privateKey());
    ASSERT_TRUE(listener.isListening());
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (const QByteArray &bytes :
        {QByteArray("HELLO123"), QByteArray("\x16\x03\x01\x00\x05\x01\x00\x00\x01\x00", 10)}) {
        auto client = std::make_unique<QTcpSocket>();
        ASSERT_TRUE(client->bind(source, 0)) << client->errorString().toStdString();
        client->connectToHost(QHostAddress::LocalHost, listener.serverPort());
        client->write(bytes);
        clients.push_back(std::move(client));
    }
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] {
            return std::all_of(clients.cbegin(), clients.cend(),
                [](const auto &client) { return client->state() == QAbstractSocket::UnconnectedState; });
        },
        60000));
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Unknown protocol on ") + source.toString()).isEmpty());
    EXPECT_TRUE(log.linesContaining(QStringLiteral("TLS handshake with ") + source.toString()).isEmpty());
    table->flushAll();
    const QList<test_support::CapturedLogLine> pastTheTable
        = log.linesContaining(QStringLiteral("more lines about peers past the log table were left out"));
    ASSERT_EQ(pastTheTable.size(), 1);
    EXPECT_GE(pastTheTable.first().text.section(QLatin1Char(' '), 0, 0).toLongLong(), 2)
        << pastTheTable.first().text.toStdString();
}

TEST_F(TcpListenerTest, ClientHelloWithoutCertificateIsRefused)
{
    TcpListener bare(HostPort(QStringLiteral("127.0.0.1"), 0), QSslCertificate(), QSslKey());
    QObject::connect(
        &bare, &TcpListener::newHttpConnection, &bare, [](QTcpSocket *socket) { delete socket; });
    test_support::LogCapture log;
    auto client = server_core_test::connectTls(bare.serverPort());
    EXPECT_FALSE(server_core_test::waitEncrypted(client.get()));
    EXPECT_TRUE(log.contains(QtCriticalMsg,
        QStringLiteral("Failed to initiate SSL-Handshake, m_certificate or/and m_privateKey are NULLs")));
}

TEST_F(TcpListenerTest, AddressInUseIsLogged)
{
    test_support::LogCapture log;
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(m_listener->serverPort());
    TcpListener second(
        HostPort(QStringLiteral("127.0.0.1"), m_listener->serverPort()), QSslCertificate(), QSslKey());
    EXPECT_FALSE(second.isListening());
    EXPECT_TRUE(log.contains(
        QtCriticalMsg, QStringLiteral("Error in TcpListener, address: ") + address + ", error: "));
    EXPECT_TRUE(
        log.contains(QtDebugMsg, QStringLiteral("Preparing TcpListener, address: ") + address + "..."));
}

// The time limit of detection runs from accept, through the TLS handshake and the decrypted
// stream's first bytes: a connection accepted when the clock read 0 has what is left of the
// limit for its handshake, and nothing once the limit has passed, however far its handshake
// has come. The clock is the listener's own, moved by the test; the timers stay far away.
TEST(TcpListenerDeadlineTest, TheTimeLimitRunsFromAcceptThroughTheHandshake)
{
    struct Case
    {
        const char *name;
        // Where the clock stands when the client starts its handshake.
        qint64 handshakeAt;
        bool handedOver;
    };
    constexpr qint64 Limit = 600 * 1000;
    const std::vector<Case> cases = {
        {"within the limit: the handshake and the request go through", Limit / 2, true},
        {"past the limit: closed, the handshake does not start it again", Limit, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto now = std::make_shared<std::atomic<qint64>>(0);
        TcpListenerSettings settings;
        settings.detectionTimeoutMillis = Limit;
        settings.detectionClock = [now] { return now->load(); };
        const std::unique_ptr<TcpListener> listener = server_core_test::loopbackListener(settings);
        ASSERT_TRUE(listener->isListening());
        std::vector<std::unique_ptr<QTcpSocket>> handed;
        QObject::connect(listener.get(), &TcpListener::newHttpConnection, listener.get(),
            [&handed](QTcpSocket *socket) { handed.emplace_back(socket); });

        QSslSocket client;
        client.setPeerVerifyMode(QSslSocket::VerifyNone);
        client.connectToHost(QStringLiteral("127.0.0.1"), listener->serverPort());
        // The listener may count the socket before the client has seen its own connection
        // made, and a handshake cannot start before that.
        ASSERT_TRUE(test_support::runEventLoopUntil([&] {
            return listener->undecidedSocketCount() == 1 && client.state() == QAbstractSocket::ConnectedState;
        }));
        now->store(c.handshakeAt);
        client.startClientEncryption();
        if (c.handedOver) {
            ASSERT_TRUE(server_core_test::waitEncrypted(&client));
            client.write("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
            EXPECT_TRUE(test_support::runEventLoopUntil([&] { return !handed.empty(); }));
        } else {
            EXPECT_TRUE(test_support::runEventLoopUntil(
                [&] { return client.state() == QAbstractSocket::UnconnectedState; }));
            EXPECT_TRUE(handed.empty());
        }
        EXPECT_TRUE(test_support::runEventLoopUntil([&] { return listener->undecidedSocketCount() == 0; }));
    }
}
