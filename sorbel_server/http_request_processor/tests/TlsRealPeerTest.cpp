// The server's TLS path against real peers on loopback: openssl s_client, curl, Qt's own TLS
// client and python's ssl module. Each peer is started by the test; a missing peer fails it.

#include "ClientType.h"
#include "LoginThrottleSettings.h"
#include "OpenFileLimit.h"
#include "SorbelServer.h"
#include "SslCertificateManager.h"
#include "TcpConnectionPool.h"
#include "TlsRealPeerServer.h"
#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"
#include "core/Response.h"
#include "diagnostics/TcpPingRequest.h"
#include "files/FileWatcher.h"
#include "handshake_login_logout/LoginRequest.h"
#include "handshake_login_logout/LoginResponse.h"
#include "listener/TcpListener.h"
#include "serialization/DataFrame.h"
#include "session/UserSessionPool.h"
#include "ssl/TlsServerSocket.h"
#include "test_support/AddressSanitizer.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"
#include "test_support/TlsTestClient.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#ifdef SORBEL_TEST_ADDRESS_SANITIZER
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" void __sanitizer_purge_allocator();
#endif

namespace tls_real_peer_test {

namespace csp = client_server_protocol;
using tls_real_peer::TlsRealPeerServer;

constexpr int PeerTimeoutMillis = 60000;

// A peer program run while this thread's event loop serves it.
class PeerProcess
{
public:
    // Fails the test when the program is missing or does not start.
    bool start(const QString &program, const QStringList &arguments)
    {
        if (!QFileInfo(program).isExecutable()) {
            ADD_FAILURE() << program.toStdString() << " is missing: run scripts/install-dependencies.sh";
            return false;
        }
        m_process.start(program, arguments);
        if (!m_process.waitForStarted(10000)) {
            ADD_FAILURE() << "cannot start " << program.toStdString();
            return false;
        }
        return true;
    }

    void write(const QByteArray &bytes) { m_process.write(bytes); }

    // Runs the event loop until the output holds the text (or the program ended).
    bool waitForOutput(const QByteArray &text, int timeoutMillis = PeerTimeoutMillis)
    {
        test_support::runEventLoopUntil(
            [this, &text] {
                collect();
                return m_output.contains(text) || m_process.state() == QProcess::NotRunning;
            },
            timeoutMillis);
        collect();
        return m_output.contains(text);
    }

    bool waitUntil(const std::function<bool()> &condition, int timeoutMillis = PeerTimeoutMillis)
    {
        return test_support::runEventLoopUntil(
                   [this, &condition] {
                       collect();
                       return condition() || m_process.state() == QProcess::NotRunning;
                   },
                   timeoutMillis)
            && condition();
    }

    // Closes the program's input and waits for its end; its exit code, -1 when it crashed or
    // was killed.
    int finish(int timeoutMillis = PeerTimeoutMillis)
    {
        m_process.closeWriteChannel();
        if (!test_support::runEventLoopUntil(
                [this] {
                    collect();
                    return m_process.state() == QProcess::NotRunning;
                },
                timeoutMillis)) {
            ADD_FAILURE() << "the peer did not end: " << m_output.toStdString() << m_errors.toStdString();
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        collect();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    const QByteArray &output() const { return m_output; }
    const QByteArray &errors() const { return m_errors; }

private:
    void collect()
    {
        m_output += m_process.readAllStandardOutput();
        m_errors += m_process.readAllStandardError();
    }

    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};

const QString OpensslProgram = QStringLiteral("/usr/bin/openssl");

// One s_client connection: prints "New," or "Reused," once its handshake is done; it is
// ended once it shows that and, with a session file to write, has written the ticket (which
// TLS 1.3 sends after the handshake).
struct OpensslRun
{
    int exitCode = -1;
    QByteArray output;
};

OpensslRun runOpensslClient(quint16 port, const QStringList &arguments, const QString &sessionOut = {})
{
    OpensslRun run;
    PeerProcess peer;
    QStringList all
        = {QStringLiteral("s_client"), QStringLiteral("-connect"), QStringLiteral("127.0.0.1:%1").arg(port)};
    all += arguments;
    if (!sessionOut.isEmpty())
        all += {QStringLiteral("-sess_out"), sessionOut};
    if (!peer.start(OpensslProgram, all))
        return run;
    EXPECT_TRUE(peer.waitUntil([&peer, &sessionOut] {
        const bool handshakeDone = peer.output().contains("\nNew, ") || peer.output().contains("\nReused, ");
        return handshakeDone && (sessionOut.isEmpty() || QFileInfo(sessionOut).size() > 0);
    })) << peer.output().toStdString()
        << peer.errors().toStdString();
    run.exitCode = peer.finish();
    run.output = peer.output();
    return run;
}

QByteArray subjectLine(const QByteArray &opensslOutput)
{
    const qsizetype start = opensslOutput.indexOf("subject=");
    return start < 0 ? QByteArray() : opensslOutput.mid(start, opensslOutput.indexOf('\n', start) - start);
}

// A frame-protocol client over Qt's TLS that collects what the server sends.
class FrameClient
{
public:
    explicit FrameClient(const QSslConfiguration &configuration = defaultConfiguration())
    {
        m_socket.setSslConfiguration(configuration);
        QObject::connect(&m_socket, &QSslSocket::readyRead, &m_socket, [this] { collect(); });
        // Once logged in it pings every ten seconds, as a real client does, so that a test
        // that holds it through a long wait does not see it ended for silence.
        QObject::connect(&m_keepAlive, &QTimer::timeout, &m_socket,
            [this] { send(csp::TcpPingRequest(++m_lastPingId, QDateTime::currentMSecsSinceEpoch(), 0)); });
    }

    static QSslConfiguration defaultConfiguration()
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        return configuration;
    }

    void connectTo(quint16 port) { m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port); }

    bool waitEncrypted(int timeoutMillis = PeerTimeoutMillis)
    {
        return test_support::runEventLoopUntil(
                   [this] {
                       return m_socket.isEncrypted() || m_socket.state() == QAbstractSocket::UnconnectedState;
                   },
                   timeoutMillis)
            && m_socket.isEncrypted();
    }

    csp::LoginResponseStatus login(qint64 userId)
    {
        send(csp::LoginRequest(7, TlsRealPeerServer::userName(userId), TlsRealPeerServer::password(userId),
            ClientType::LinuxDesktop, QString(), true));
        const auto response = waitFor([](const csp::NetworkMessage &message) {
            return message.type() == csp::NetworkMessageType::LoginResponse;
        });
        EXPECT_NE(response, nullptr) << "no login response";
        const csp::LoginResponseStatus status = response == nullptr
            ? csp::LoginResponseStatus::UnknownError
            : static_cast<const csp::LoginResponse &>(*response).status();
        if (status == csp::LoginResponseStatus::Success)
            m_keepAlive.start(KeepAliveMillis);
        return status;
    }

    // The round trip of one ping in milliseconds; -1 without an answer in time.
    qint64 pingRoundTripMillis()
    {
        const qint32 requestId = ++m_lastPingId;
        QElapsedTimer roundTrip;
        roundTrip.start();
        send(csp::TcpPingRequest(requestId, QDateTime::currentMSecsSinceEpoch(), 0));
        const auto response = waitFor([requestId](const csp::NetworkMessage &message) {
            return message.type() == csp::NetworkMessageType::TcpPingResponse
                && static_cast<const csp::Response &>(message).requestId() == requestId;
        });
        return response == nullptr ? -1 : roundTrip.elapsed();
    }

    QSslSocket *socket() { return &m_socket; }

private:
    void send(const csp::NetworkMessage &message)
    {
        m_socket.write(DataFrame(message.toByteArray(false)).toByteArray());
    }

    QSharedPointer<csp::NetworkMessage> waitFor(
        const std::function<bool(const csp::NetworkMessage &)> &matches)
    {
        QSharedPointer<csp::NetworkMessage> found;
        test_support::runEventLoopUntil(
            [&] {
                for (qsizetype i = 0; i < m_received.size(); ++i) {
                    if (matches(*m_received.at(i))) {
                        found = m_received.takeAt(i);
                        return true;
                    }
                }
                return m_socket.state() == QAbstractSocket::UnconnectedState;
            },
            PeerTimeoutMillis);
        return found;
    }

    void collect()
    {
        m_buffer += m_socket.readAll();
        for (;;) {
            const DataFrame frame = DataFrame::readFrom(&m_buffer, DataFrame::DefaultMaxDataLength);
            if (frame.isNull())
                return;
            csp::NetworkMessage *message = csp::NetworkMessage::createFromByteArray(frame.data());
            EXPECT_NE(message, nullptr) << "the server sent a frame that does not decode";
            if (message != nullptr)
                m_received.append(QSharedPointer<csp::NetworkMessage>(message));
        }
    }

    QSslSocket m_socket;
    QByteArray m_buffer;
    QList<QSharedPointer<csp::NetworkMessage>> m_received;
    qint32 m_lastPingId = 1000;
    static constexpr int KeepAliveMillis = 10000;
    QTimer m_keepAlive;
};

// Records, for each frame connection the listener hands over, whether its TLS session was
// resumed.
class ResumptionRecorder
{
public:
    explicit ResumptionRecorder(TcpListener *listener)
    {
        QObject::connect(
            listener, &TcpListener::newDataFrameConnection, listener, [this](QTcpSocket *socket) {
                auto *tlsSocket = qobject_cast<TlsServerSocket *>(socket);
                EXPECT_NE(tlsSocket, nullptr);
                m_reused.push_back(tlsSocket != nullptr && tlsSocket->isSessionReused());
            });
    }

    const std::vector<bool> &reused() const { return m_reused; }

private:
    std::vector<bool> m_reused;
};

class TlsRealPeerTest : public ::testing::Test
{
protected:
    void startServer(const SslArgs &certificateFiles = SslArgs(),
        const TcpListenerSettings &settings = TcpListenerSettings())
    {
        m_server = std::make_unique<TlsRealPeerServer>(m_folder.path(), certificateFiles, settings);
    }

    quint16 port() const { return m_server->port(); }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<TlsRealPeerServer> m_server;
};

TEST_F(TlsRealPeerTest, OpensslResumesItsSessionWithTheTicketOfTheFirstConnection)
{
    startServer();
    for (const char *version : {"-tls1_2", "-tls1_3"}) {
        SCOPED_TRACE(version);
        const QByteArray protocol = QByteArray(version).endsWith('2') ? "TLSv1.2" : "TLSv1.3";
        const QString sessionFile = m_folder.filePath(QStringLiteral("session") + QLatin1String(version));
        const OpensslRun first = runOpensslClient(port(), {QLatin1String(version)}, sessionFile);
        EXPECT_EQ(first.exitCode, 0);
        EXPECT_TRUE(first.output.contains("\nNew, " + protocol)) << first.output.toStdString();
        EXPECT_EQ(subjectLine(first.output), QByteArray("subject=CN = localhost, O = Sorbel Test"));

        const OpensslRun second
            = runOpensslClient(port(), {QLatin1String(version), QStringLiteral("-sess_in"), sessionFile});
        EXPECT_EQ(second.exitCode, 0);
        EXPECT_TRUE(second.output.contains("\nReused, " + protocol)) << second.output.toStdString();
    }
}

TEST_F(TlsRealPeerTest, CurlGetsPagesAndRestAnswersOverEachTlsVersionAndARedirectOverPlainHttp)
{
    startServer();
    m_server->createUsers(1, 1);
    const QString https = QStringLiteral("https://127.0.0.1:%1").arg(port());
    const QString http = QStringLiteral("http://127.0.0.1:%1").arg(port());
    const QStringList tls12
        = {QStringLiteral("--tlsv1.2"), QStringLiteral("--tls-max"), QStringLiteral("1.2")};
    const QStringList tls13 = {QStringLiteral("--tlsv1.3")};
    const QStringList login = {QStringLiteral("--data-binary"),
        QStringLiteral(R"({"userName": "user1", "password": "password1"})"),
        https + QStringLiteral("/api/v1/login")};
    const QByteArray page = "<!doctype html>";
    const QByteArray loggedIn = R"({"httpStatusCode":200,"userId":1})";

    const struct
    {
        const char *name;
        QStringList arguments;
        // The status, the TLS version curl reports ("" for plain), the body's start or the
        // compact JSON, the redirect target.
        int status;
        const char *tlsVersion;
        QByteArray body;
        QString redirect;
    } cases[] = {
        {"page over TLS 1.2", tls12 + QStringList {https + QStringLiteral("/")}, 200, "TLSv1.2", page, {}},
        {"page over TLS 1.3", tls13 + QStringList {https + QStringLiteral("/")}, 200, "TLSv1.3", page, {}},
        {"REST login over TLS 1.2", tls12 + login, 200, "TLSv1.2", loggedIn, {}},
        {"REST login over TLS 1.3", tls13 + login, 200, "TLSv1.3", loggedIn, {}},
        {"plain HTTP", {http + QStringLiteral("/api/v1/status?x=1")}, 301, "", {},
            https + QStringLiteral("/api/v1/status?x=1")},
        {"plain HTTP followed", {QStringLiteral("-L"), http + QStringLiteral("/")}, 200, "TLSv1.3", page, {}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString bodyFile = m_folder.filePath(QStringLiteral("body"));
        QFile::remove(bodyFile);
        PeerProcess curl;
        ASSERT_TRUE(curl.start(QStringLiteral("/usr/bin/curl"),
            QStringList {QStringLiteral("-sS"), QStringLiteral("-v"), QStringLiteral("-k"),
                QStringLiteral("--http1.1"), QStringLiteral("--max-time"), QStringLiteral("30"),
                QStringLiteral("-o"), bodyFile, QStringLiteral("-w"),
                QStringLiteral("%{http_code} %{redirect_url}")}
                + testCase.arguments));
        EXPECT_EQ(curl.finish(), 0) << curl.errors().toStdString();
        const QList<QByteArray> writeOut = curl.output().split(' ');
        EXPECT_EQ(writeOut.value(0).toInt(), testCase.status) << curl.output().toStdString();
        EXPECT_EQ(QString::fromLatin1(writeOut.value(1)), testCase.redirect);
        QFile body(bodyFile);
        ASSERT_TRUE(body.open(QIODevice::ReadOnly));
        const QByteArray bytes = body.readAll();
        if (testCase.body.startsWith('{')) {
            EXPECT_EQ(QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Compact), testCase.body);
        } else {
            EXPECT_TRUE(bytes.trimmed().toLower().startsWith(testCase.body)) << bytes.left(200).toStdString();
        }
        const QByteArray tlsLine = QByteArray("SSL connection using ") + testCase.tlsVersion;
        EXPECT_EQ(curl.errors().contains("SSL connection using "), *testCase.tlsVersion != '\0');
        if (*testCase.tlsVersion != '\0') {
            EXPECT_TRUE(curl.errors().contains(tlsLine)) << curl.errors().toStdString();
        }
    }
}

TEST_F(TlsRealPeerTest, QtClientResumesItsSessionAndLogsInAgain)
{
    startServer();
    m_server->createUsers(1, 1);
    ResumptionRecorder recorder(m_server->server()->tcpListener());
    const struct
    {
        const char *name;
        QSsl::SslProtocol protocol;
    } cases[] = {{"TLS 1.2", QSsl::TlsV1_2}, {"TLS 1.3", QSsl::TlsV1_3}};
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        QSslConfiguration configuration = FrameClient::defaultConfiguration();
        configuration.setProtocol(testCase.protocol);
        configuration.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
        const size_t handedBefore = recorder.reused().size();

        QByteArray ticket;
        {
            FrameClient first(configuration);
            first.connectTo(port());
            ASSERT_TRUE(first.waitEncrypted());
            EXPECT_EQ(first.login(1), csp::LoginResponseStatus::Success);
            // A TLS 1.3 ticket comes after the handshake; the login's answer came after it.
            EXPECT_TRUE(test_support::runEventLoopUntil(
                [&first] { return !first.socket()->sslConfiguration().sessionTicket().isEmpty(); }, 60000));
            ticket = first.socket()->sslConfiguration().sessionTicket();
            EXPECT_EQ(first.socket()->sessionProtocol(), testCase.protocol);
        }
        ASSERT_FALSE(ticket.isEmpty());

        configuration.setSessionTicket(ticket);
        FrameClient second(configuration);
        second.connectTo(port());
        ASSERT_TRUE(second.waitEncrypted());
        EXPECT_EQ(second.socket()->sessionProtocol(), testCase.protocol);
        EXPECT_EQ(second.login(1), csp::LoginResponseStatus::Success);
        EXPECT_GT(second.pingRoundTripMillis(), -1);
        ASSERT_EQ(recorder.reused().size(), handedBefore + 2);
        EXPECT_FALSE(recorder.reused().at(handedBefore)) << "the first connection made a new session";
        EXPECT_TRUE(recorder.reused().at(handedBefore + 1)) << "the second connection did not resume it";
    }
}

// The first TLS record a Qt client sends: its ClientHello.
QByteArray capturedClientHello()
{
    QTcpServer capture;
    EXPECT_TRUE(capture.listen(QHostAddress::LocalHost));
    QSslSocket client;
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), capture.serverPort());
    QTcpSocket *accepted = nullptr;
    QByteArray record;
    test_support::runEventLoopUntil([&] {
        if (accepted == nullptr)
            accepted = capture.nextPendingConnection();
        if (accepted != nullptr)
            record += accepted->readAll();
        return record.size() >= 5 && record.size() >= 5 + ((quint8(record[3]) << 8) | quint8(record[4]));
    });
    EXPECT_TRUE(record.size() > 5 && record.at(0) == 0x16 && record.at(5) == 0x01)
        << record.toHex().toStdString();
    return record;
}

// Plain clients that start a TLS handshake and stall: perKind of them send half a ClientHello,
// perKind a whole one and no Finished (each waits for the server's answer to it first).
std::vector<std::unique_ptr<QTcpSocket>> openStalledHandshakes(quint16 port, int perKind)
{
    const QByteArray clientHello = capturedClientHello();
    const struct
    {
        const char *name;
        QByteArray sent;
        // The server answers a whole ClientHello and then waits for the client's Finished.
        bool answered;
    } stalls[] = {
        {"half a ClientHello", clientHello.left(clientHello.size() / 2), false},
        {"a ClientHello and no Finished", clientHello, true},
    };
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    for (const auto &stall : stalls) {
        for (int i = 0; i < perKind; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port);
            socket->write(stall.sent);
            if (stall.answered) {
                EXPECT_TRUE(test_support::runEventLoopUntil(
                    [&socket] { return socket->bytesAvailable() > 0; }, PeerTimeoutMillis))
                    << stall.name;
            }
            stalled.push_back(std::move(socket));
        }
    }
    return stalled;
}

// Clients whose TLS handshakes stall halfway, more of them than the listener has handshake
// threads, hold up no one: while every one of them is still held, a logged-in client's pings
// are answered and other clients' handshakes and logins complete.
TEST_F(TlsRealPeerTest, StalledHandshakesDoNotHoldUpOtherClients)
{
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 2;
    // Beyond every wait of the test: a stalled handshake ends only when its client leaves, so
    // whatever the others get, they get while the stalled ones are held.
    settings.detectionTimeoutMillis = 600 * 1000;
    startServer(SslArgs(), settings);
    m_server->createUsers(1, 6);
    FrameClient pinger;
    pinger.connectTo(port());
    ASSERT_TRUE(pinger.waitEncrypted());
    ASSERT_EQ(pinger.login(1), csp::LoginResponseStatus::Success);

    std::vector<std::unique_ptr<QTcpSocket>> stalled = openStalledHandshakes(port(), 3);
    const int stalledCount = int(stalled.size());
    TcpListener *listener = m_server->server()->tcpListener();
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return listener->undecidedSocketCount() == stalledCount; }, PeerTimeoutMillis));

    qint64 maxRoundTrip = 0;
    int unanswered = 0;
    for (qint64 userId = 2; userId <= 6; ++userId) {
        SCOPED_TRACE(userId);
        FrameClient other;
        other.connectTo(port());
        for (int i = 0; i < 4; ++i) {
            const qint64 roundTrip = pinger.pingRoundTripMillis();
            unanswered += roundTrip < 0 ? 1 : 0;
            maxRoundTrip = std::max(maxRoundTrip, roundTrip);
        }
        ASSERT_TRUE(other.waitEncrypted()) << "a handshake waited behind the stalled ones";
        EXPECT_EQ(other.login(userId), csp::LoginResponseStatus::Success);
        // Its handshake and login are done, and every stalled handshake is still held.
        EXPECT_EQ(listener->undecidedSocketCount(), stalledCount);
    }
    std::printf("20 pings during %d stalled handshakes: longest round trip %lld ms\n", stalledCount,
        static_cast<long long>(maxRoundTrip));
    // Every ping was answered while the stalled handshakes waited (how fast is a benchmark's
    // figure, not a check).
    EXPECT_EQ(unanswered, 0);
    EXPECT_EQ(listener->undecidedSocketCount(), stalledCount);
    for (const auto &socket : stalled) {
        EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
    }

    // Stalled clients that leave are forgotten at once.
    stalled.clear();
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return listener->undecidedSocketCount() == 0; }, PeerTimeoutMillis))
        << listener->undecidedSocketCount();
    EXPECT_GT(pinger.pingRoundTripMillis(), -1);
}

// A handshake that stalls, halfway through its ClientHello or before its Finished, is dropped
// once the detection time has passed, not before.
TEST_F(TlsRealPeerTest, StalledHandshakesAreDroppedAfterTheDetectionTime)
{
    TcpListenerSettings settings;
    settings.handshakeThreadCount = 2;
    settings.detectionTimeoutMillis = 2000;
    startServer(SslArgs(), settings);
    TcpListener *listener = m_server->server()->tcpListener();

    // The time limit starts when the ClientHello comes: a lower bound is measured from before.
    QElapsedTimer sinceStall;
    sinceStall.start();
    std::vector<std::unique_ptr<QTcpSocket>> stalled = openStalledHandshakes(port(), 2);
    for (const auto &socket : stalled) {
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&socket] { return socket->state() == QAbstractSocket::UnconnectedState; }, PeerTimeoutMillis));
    }
    // The light timer may fire up to 25 ms early.
    EXPECT_GE(sinceStall.elapsed(), settings.detectionTimeoutMillis - 30);
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return listener->undecidedSocketCount() == 0; }, PeerTimeoutMillis));
}

// VmRSS of this process in kB, the server's memory included.
qint64 residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The bytes the heap holds for the program, without the blocks the address sanitizer keeps
// in quarantine; -1 without the sanitizer.
qint64 liveHeapBytes()
{
#ifdef SORBEL_TEST_ADDRESS_SANITIZER
    __sanitizer_purge_allocator();
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return -1;
#endif
}

// Idle logged-in TLS connections, each of its own user, held by a child process: the server
// holds them all, and its memory grows by less than 60 kB for each. Under the address
// sanitizer the resident size is about twice what the server holds (shadow memory, red zones
// around each block), so there the bound applies to the live heap; the resident growth is
// printed in both builds.
TEST_F(TlsRealPeerTest, ThousandsOfIdleLoggedInTlsConnectionsCostLittleMemory)
{
    constexpr int ConnectionCount = 2000;
    qint64 descriptorLimit = -1;
    OpenFileLimit::raiseToHardLimit(&descriptorLimit);
    ASSERT_GT(descriptorLimit, ConnectionCount + 500) << "the descriptor limit is too low for the test";
    TcpListenerSettings settings;
    settings.maxUndecidedSockets = 1000000;
    settings.maxUndecidedSocketsPerAddress = 1000000;
    settings.maxFrameConnectionsWithoutSessionPerAddress = 1000000;
    // This test is about memory: on a heavily loaded machine the one client process may take
    // long for its handshakes and logins, and no time limit may close a connection meanwhile.
    settings.detectionTimeoutMillis = 600000;
    settings.frameLoginTimeLimitMillis = 600000;
    startServer(SslArgs(), settings);
    m_server->createUsers(1, ConnectionCount + 1);

    QByteArray frames;
    for (qint64 userId = 1; userId <= ConnectionCount; ++userId) {
        const csp::LoginRequest login(qint32(userId), TlsRealPeerServer::userName(userId),
            TlsRealPeerServer::password(userId), ClientType::LinuxDesktop, QString(), true);
        frames += DataFrame(login.toByteArray(false)).toByteArray().toHex() + '\n';
    }
    const QString framesPath = m_folder.writeFile(QStringLiteral("login-frames.txt"), frames);
    // One address may have only so many logins waiting for their check; more are refused.
    constexpr int LoginsInFlight = LoginThrottleSettings::DefaultMaxPendingLoginsPerAddress / 2;
    // Pings keep every client alive however long the others take on a loaded machine.
    const QString keepAliveFrame = QString::fromLatin1(
        DataFrame(csp::TcpPingRequest(1, 0, 0).toByteArray(false)).toByteArray().toHex());

    // One client before the measurement, so that what the first login builds is in place.
    FrameClient warmUp;
    warmUp.connectTo(port());
    ASSERT_TRUE(warmUp.waitEncrypted());
    ASSERT_EQ(warmUp.login(ConnectionCount + 1), csp::LoginResponseStatus::Success);
    m_server->finishTurn();
    const qint64 heapBefore = liveHeapBytes();
    const qint64 residentBefore = residentKilobytes();

    QElapsedTimer elapsed;
    elapsed.start();
    PeerProcess clients;
    ASSERT_TRUE(clients.start(QStringLiteral("/usr/bin/python3"),
        {tls_real_peer::tlsRealPeerFixturePath(QStringLiteral("tls_real_peer_clients.py")),
            QString::number(port()), framesPath, QString::number(LoginsInFlight), keepAliveFrame}));
    ASSERT_TRUE(clients.waitForOutput("ready", 300000)) << clients.errors().toStdString();
    const qint64 connectMillis = elapsed.elapsed();
    EXPECT_TRUE(clients.output().contains(QByteArray("ready ") + QByteArray::number(ConnectionCount)));
    UserSessionPool *sessions = m_server->server()->userSessionPool();
    TcpConnectionPool *connections = m_server->server()->tcpConnectionPool();
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&] { return sessions->userSessionCount() == ConnectionCount + 1; }, 180000))
        << sessions->userSessionCount();
    EXPECT_EQ(connections->connectionCount(), ConnectionCount + 1);
    m_server->finishTurn();

    const qint64 heapAfter = liveHeapBytes();
    const qint64 residentAfter = residentKilobytes();
    ASSERT_GT(residentBefore, 0);
    const double residentPerConnection = double(residentAfter - residentBefore) / ConnectionCount;
    std::printf("%d idle TLS connections logged in within %lld ms; resident memory %+lld kB, %.1f kB per "
                "connection",
        ConnectionCount, static_cast<long long>(connectMillis),
        static_cast<long long>(residentAfter - residentBefore), residentPerConnection);
    if (heapBefore < 0) {
        std::printf("\n");
        EXPECT_LT(residentPerConnection, 60.0);
    } else {
        const double heapPerConnection = double(heapAfter - heapBefore) / 1024 / ConnectionCount;
        std::printf("; live heap %+lld kB, %.1f kB per connection\n",
            static_cast<long long>((heapAfter - heapBefore) / 1024), heapPerConnection);
        EXPECT_LT(heapPerConnection, 60.0);
    }

    EXPECT_EQ(clients.finish(), 0) << clients.errors().toStdString();
    // What the idle clients received after their login answers, as the script counted it.
    const qsizetype closedAt = clients.output().indexOf("closed ");
    std::printf("the idle clients received %s bytes after their login answers\n",
        closedAt < 0 ? "?" : clients.output().mid(closedAt + 7).trimmed().constData());
    // Desktop sessions end with their connections.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return sessions->userSessionCount() == 1; }, 60000))
        << sessions->userSessionCount();
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return connections->connectionCount() == 1; }, 60000))
        << connections->connectionCount();
    EXPECT_GT(warmUp.pingRoundTripMillis(), -1);
}

// A certificate and key of that common name, made by openssl in the folder.
bool makeCertificatePair(const QString &commonName, const QString &certificatePath, const QString &keyPath)
{
    PeerProcess openssl;
    if (!openssl.start(OpensslProgram,
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-subj"), QStringLiteral("/CN=") + commonName, QStringLiteral("-keyout"),
                keyPath, QStringLiteral("-out"), certificatePath}))
        return false;
    const int exitCode = openssl.finish();
    EXPECT_EQ(exitCode, 0) << openssl.errors().toStdString();
    return exitCode == 0;
}

// Certificate files replaced by another pair: the listener goes on at its port and new
// handshakes show the new certificate; a ticket of the old one is not taken (the client makes
// a new session and sees the new certificate).
TEST_F(TlsRealPeerTest, ReplacedCertificateFilesAreShownToNewHandshakesAndOldTicketsAreNotResumed)
{
    const QString certificatePath = m_folder.filePath(QStringLiteral("tls/certificate.pem"));
    const QString keyPath = m_folder.filePath(QStringLiteral("tls/key.pem"));
    m_folder.writeFile(QStringLiteral("tls/.keep"), QByteArray());
    const QStringList names = {QStringLiteral("first.test"), QStringLiteral("second.test")};
    QList<QByteArray> certificates;
    QList<QByteArray> keys;
    for (const QString &name : names) {
        const QString certificate = m_folder.filePath(name + QStringLiteral(".pem"));
        const QString key = m_folder.filePath(name + QStringLiteral(".key"));
        ASSERT_TRUE(makeCertificatePair(name, certificate, key));
        QFile certificateFile(certificate);
        QFile keyFile(key);
        ASSERT_TRUE(certificateFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        certificates.append(certificateFile.readAll());
        keys.append(keyFile.readAll());
    }
    m_folder.writeFile(QStringLiteral("tls/certificate.pem"), certificates.at(0));
    m_folder.writeFile(QStringLiteral("tls/key.pem"), keys.at(0));
    startServer(SslArgs(certificatePath, keyPath, QByteArray()));
    const quint16 firstPort = port();
    const QList<FileWatcher *> watchers
        = m_server->server()->sslCertificateManager()->findChildren<FileWatcher *>();
    ASSERT_EQ(watchers.size(), 2);

    const struct
    {
        const char *version;
        int shown;
        int next;
    } steps[] = {{"-tls1_3", 0, 1}, {"-tls1_2", 1, 0}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.version);
        const QString sessionFile
            = m_folder.filePath(QStringLiteral("session") + QLatin1String(step.version));
        const OpensslRun before = runOpensslClient(port(), {QLatin1String(step.version)}, sessionFile);
        EXPECT_EQ(subjectLine(before.output), "subject=CN = " + names.at(step.shown).toLatin1());

        const QPointer<TcpListener> previous = m_server->server()->tcpListener();
        const QDateTime changedAt = QDateTime::currentDateTime().addSecs(60 * (step.next + 1));
        for (const auto &[path, bytes] : {std::pair {certificatePath, certificates.at(step.next)},
                 std::pair {keyPath, keys.at(step.next)}}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            ASSERT_TRUE(file.setFileTime(changedAt, QFileDevice::FileModificationTime));
        }
        for (FileWatcher *watcher : watchers)
            watcher->service();
        // The server's own poll of the files may have seen the change first; either way a new
        // listener serves, and the one it replaced goes once its connections in detection are done.
        EXPECT_NE(m_server->server()->tcpListener(), previous.data()) << "the listener was not replaced";
        EXPECT_TRUE(test_support::runEventLoopUntil([&previous] { return previous.isNull(); }, 60000))
            << "the replaced listener did not go";
        EXPECT_EQ(port(), firstPort);

        const OpensslRun resumeAttempt = runOpensslClient(
            port(), {QLatin1String(step.version), QStringLiteral("-sess_in"), sessionFile});
        EXPECT_EQ(resumeAttempt.exitCode, 0);
        EXPECT_TRUE(resumeAttempt.output.contains("\nNew, TLSv1.")) << resumeAttempt.output.toStdString();
        EXPECT_EQ(subjectLine(resumeAttempt.output), "subject=CN = " + names.at(step.next).toLatin1());
    }
}

// The frames of a byte stream, decoded; null entries for frames that do not decode.
QList<QSharedPointer<csp::NetworkMessage>> decodeFrames(QByteArray bytes)
{
    QList<QSharedPointer<csp::NetworkMessage>> messages;
    for (;;) {
        const DataFrame frame = DataFrame::readFrom(&bytes, DataFrame::DefaultMaxDataLength);
        if (frame.isNull()) {
            return messages;
        }
        messages.append(
            QSharedPointer<csp::NetworkMessage>(csp::NetworkMessage::createFromByteArray(frame.data())));
    }
}

// A client's close_notify or FIN right after its request ends only its writing: the answer to
// the request still comes, whole, over TLS 1.2 and 1.3, for HTTP and frames, and the server
// ends with its own close_notify.
TEST_F(TlsRealPeerTest, AnswersToRequestsAlreadyReadGoOutAfterThePeersCloseNotifyOrFin)
{
    startServer();
    enum class End { CloseNotify, Fin };
    struct Case
    {
        const char *name;
        int version;
        End end;
        bool frames;
        QByteArray received;
        bool cleanEnd = false;
    };
    Case cases[] = {
        {"HTTP over TLS 1.3, close_notify", TLS1_3_VERSION, End::CloseNotify, false, {}},
        {"HTTP over TLS 1.2, close_notify", TLS1_2_VERSION, End::CloseNotify, false, {}},
        {"HTTP over TLS 1.3, FIN", TLS1_3_VERSION, End::Fin, false, {}},
        {"frames over TLS 1.3, close_notify", TLS1_3_VERSION, End::CloseNotify, true, {}},
        {"frames over TLS 1.2, FIN", TLS1_2_VERSION, End::Fin, true, {}},
    };
    const QByteArray ping
        = DataFrame(csp::TcpPingRequest(4242, QDateTime::currentMSecsSinceEpoch(), 0).toByteArray(false))
              .toByteArray();
    const quint16 serverPort = port();
    std::atomic<int> finished {0};
    std::vector<std::thread> clients;
    for (Case &testCase : cases) {
        clients.emplace_back([&testCase, &finished, &ping, serverPort] {
            test_support::TlsTestClient tls;
            if (tls.connect(serverPort, {testCase.version, testCase.version})) {
                tls.write(testCase.frames ? ping : QByteArray("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
                if (testCase.end == End::CloseNotify) {
                    tls.sendCloseNotify();
                } else {
                    tls.shutdownWriting();
                }
                testCase.received = tls.readToEnd(&testCase.cleanEnd);
            }
            ++finished;
        });
    }
    const bool allFinished = test_support::runEventLoopUntil(
        [&] { return finished == int(std::size(cases)); }, PeerTimeoutMillis);
    for (std::thread &client : clients) {
        client.join();
    }
    ASSERT_TRUE(allFinished);
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_TRUE(testCase.cleanEnd);
        if (testCase.frames) {
            const auto messages = decodeFrames(testCase.received);
            ASSERT_EQ(messages.size(), 1);
            ASSERT_NE(messages.first(), nullptr);
            EXPECT_EQ(messages.first()->type(), csp::NetworkMessageType::TcpPingResponse);
            EXPECT_EQ(static_cast<const csp::Response &>(*messages.first()).requestId(), 4242);
            continue;
        }
        const qsizetype headEnd = testCase.received.indexOf("\r\n\r\n");
        ASSERT_GT(headEnd, 0) << testCase.received.left(200).toStdString();
        const QByteArray head = testCase.received.left(headEnd);
        EXPECT_TRUE(head.startsWith("HTTP/1.1 200")) << head.toStdString();
        const qsizetype lengthAt = head.toLower().indexOf("content-length:");
        ASSERT_GT(lengthAt, 0) << head.toStdString();
        const qint64 length
            = head.mid(lengthAt + 15, head.indexOf('\r', lengthAt) - lengthAt - 15).trimmed().toLongLong();
        EXPECT_GT(length, 0);
        EXPECT_EQ(testCase.received.size() - headEnd - 4, length);
    }
}

// A client that streams key updates during protocol detection is closed after the few a minute
// allows, with one line, and holds up no one meanwhile.
TEST_F(TlsRealPeerTest, AKeyUpdateStreamDuringDetectionIsClosedWithOneLine)
{
    test_support::LogCapture log;
    startServer();
    m_server->createUsers(1, 1);
    FrameClient pinger;
    pinger.connectTo(port());
    ASSERT_TRUE(pinger.waitEncrypted());
    ASSERT_EQ(pinger.login(1), csp::LoginResponseStatus::Success);

    std::atomic<bool> done {false};
    std::atomic<bool> connected {false};
    std::mutex goMutex;
    std::condition_variable goChanged;
    bool go = false;
    QByteArray afterFlood;
    const quint16 serverPort = port();
    // Each run's flooder is a peer of its own: its line is the first about it in the minute,
    // whatever ran before in this process.
    static quint32 flooderHost = 0;
    test_support::TlsTestClientOptions options(TLS1_3_VERSION, TLS1_3_VERSION);
    options.localAddress = 0x7F000900 + (++flooderHost % 250) + 1;
    std::thread flooder([&] {
        test_support::TlsTestClient tls;
        connected = tls.connect(serverPort, options);
        // Until the test has seen the server take the connection (within the peer time-out:
        // a test that gave up never says go).
        if (connected) {
            std::unique_lock lock(goMutex);
            goChanged.wait_for(lock, std::chrono::milliseconds(PeerTimeoutMillis), [&] { return go; });
        }
        for (int i = 0; connected && i < 1000 && tls.sendKeyUpdate(false); ++i) { }
        afterFlood = tls.readToEnd();
        done = true;
    });
    // The server holds the flooder's connection in detection before the stream starts.
    TcpListener *listener = m_server->server()->tcpListener();
    test_support::runEventLoopUntil(
        [&] { return (connected && listener->undecidedSocketCount() == 1) || done; }, PeerTimeoutMillis);
    const bool flooderHeld = connected && !done && listener->undecidedSocketCount() == 1;
    {
        const std::lock_guard lock(goMutex);
        go = true;
    }
    goChanged.notify_all();
    // The logged-in client is answered while the stream comes.
    const qint64 roundTrip = pinger.pingRoundTripMillis();
    const bool flooderDone = test_support::runEventLoopUntil([&] { return done.load(); }, PeerTimeoutMillis);
    flooder.join();
    ASSERT_TRUE(flooderHeld);
    ASSERT_TRUE(flooderDone);
    EXPECT_TRUE(connected);
    EXPECT_GE(roundTrip, 0);
    EXPECT_TRUE(afterFlood.isEmpty());
    EXPECT_EQ(log.linesContaining(QStringLiteral("key updates in a minute")).size(), 1);
    EXPECT_GE(pinger.pingRoundTripMillis(), 0);
}

} // namespace tls_real_peer_test
