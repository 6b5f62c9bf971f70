#include "SorbelServer.h"
#include "ServerCoreTestSupport.h"
#include "SorbelServerHealthProbe.h"
#include "SslCertificateManager.h"
#include "files/FileWatcher.h"
#include "listener/TcpListener.h"
#include "listener/TcpSocketProtocolResolver.h"
#include "ssl/SocketEncryption.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QProcess>

#include <QSslSocket>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

enum class ServerTestConnectionKind {
    Http,
    WebSocket,
};

// Runs a real client program to its end while the event loop keeps serving.
struct ServerTestPeerRun
{
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;
};

ServerTestPeerRun serverTestRunPeer(
    const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    ServerTestPeerRun run;
    const QString path = QStandardPaths::findExecutable(program);
    EXPECT_FALSE(path.isEmpty()) << program.toStdString()
                                 << " is missing: run scripts/install-dependencies.sh";
    if (path.isEmpty())
        return run;
    QProcess process;
    process.start(path, arguments);
    if (!process.waitForStarted(5000)) {
        ADD_FAILURE() << "cannot start " << program.toStdString();
        return run;
    }
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [&process] { return process.state() == QProcess::NotRunning; }, 60000));
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(2000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardOutput = process.readAllStandardOutput();
    run.standardError = process.readAllStandardError();
    return run;
}

class SorbelServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // The stored self-signed certificate is the "other" pair: no key is made here.
        m_engine = server_core_test::engineWithStoredCertificate(
            m_folder.filePath(QStringLiteral("storage")), QStringLiteral("other"));
    }

    void TearDown() override
    {
        m_handed.clear();
        m_server.reset();
        m_engine.reset();
    }

    void createServer(const SslArgs &sslArgs)
    {
        const SorbelServerConfig config
            = server_core_test::loopbackServerConfig(m_folder.filePath(QStringLiteral("storage")), sslArgs);
        m_server = std::make_unique<SorbelServer>(config, m_engine->engine());
    }

    // Answers every handed HTTP or WebSocket socket with a small response once its head is in.
    void serveConnections()
    {
        const auto serve = [this](ServerTestConnectionKind kind, QTcpSocket *socket) {
            m_handed.push_back(
                {kind, SocketEncryption::isEncrypted(socket), std::unique_ptr<QTcpSocket>(socket)});
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (!socket->peek(65536).contains("\r\n\r\n"))
                    return;
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nsorbl");
                socket->disconnectFromHost();
            });
            // The first bytes may already be waiting.
            QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
        };
        QObject::connect(m_server.get(), &SorbelServer::newHttpConnection, m_server.get(),
            [serve](QTcpSocket *socket) { serve(ServerTestConnectionKind::Http, socket); });
        QObject::connect(m_server.get(), &SorbelServer::newWebSocketConnection, m_server.get(),
            [serve](QTcpSocket *socket) { serve(ServerTestConnectionKind::WebSocket, socket); });
    }

    quint16 port() const { return m_server->listeningHostPort().port(); }

    struct HandedSocket
    {
        ServerTestConnectionKind kind;
        bool encrypted;
        std::unique_ptr<QTcpSocket> socket;
    };

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<server_core_test::TestEngine> m_engine;
    std::unique_ptr<SorbelServer> m_server;
    std::vector<HandedSocket> m_handed;
};

} // namespace

TEST_F(SorbelServerTest, NothingListensBeforeTheFirstRestart)
{
    createServer(SslArgs());
    EXPECT_EQ(m_server->tcpListener(), nullptr);
    EXPECT_TRUE(m_server->listeningHostPort().isNull());
    EXPECT_EQ(m_server->engine(), m_engine->engine());
    EXPECT_NE(m_server->healthProbe(), nullptr);
    ASSERT_NE(m_server->sslCertificateManager(), nullptr);
    EXPECT_EQ(m_server->sslCertificateManager()->sslCertificate().certificate(),
        server_core_test::fixtureCertificate(QStringLiteral("other")).certificate());
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    EXPECT_LE(m_server->startTimestampInMillis(), now);
    EXPECT_GT(m_server->startTimestampInMillis(), now - 60000);

    m_server->restartTcpUdpListeners();
    ASSERT_NE(m_server->tcpListener(), nullptr);
    EXPECT_EQ(m_server->listeningHostPort().host(), QStringLiteral("127.0.0.1"));
    EXPECT_NE(port(), 0);
}

TEST_F(SorbelServerTest, OpensslClientCompletesTheHandshake)
{
    const struct
    {
        const char *name;
        SslArgs sslArgs;
        const char *subject;
    } cases[] = {
        {"self-signed certificate", SslArgs(), "Other Test CA"},
        {"certificate file",
            SslArgs(server_core_test::fixturePath(QStringLiteral("server_certificate.pem")),
                server_core_test::fixturePath(QStringLiteral("server_key_encrypted.pem")),
                "fixture-password"),
            "localhost"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        createServer(testCase.sslArgs);
        m_server->restartTcpUdpListeners();
        const ServerTestPeerRun run = serverTestRunPeer(QStringLiteral("openssl"),
            {QStringLiteral("s_client"), QStringLiteral("-connect"),
                QStringLiteral("127.0.0.1:") + QString::number(port())});
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_TRUE(run.standardOutput.contains("SSL handshake has read"))
            << run.standardOutput.toStdString();
        EXPECT_TRUE(run.standardOutput.contains(QByteArray("subject=CN = ") + testCase.subject))
            << run.standardOutput.toStdString();
        m_server.reset();
    }
}

TEST_F(SorbelServerTest, CurlReachesTheHttpAndWebSocketReceivers)
{
    createServer(SslArgs());
    serveConnections();
    m_server->restartTcpUdpListeners();
    const QString address = QStringLiteral("127.0.0.1:") + QString::number(port());
    const QStringList upgradeHeaders = {QStringLiteral("-H"), QStringLiteral("Connection: Upgrade"),
        QStringLiteral("-H"), QStringLiteral("Upgrade: websocket")};

    const struct
    {
        const char *name;
        QStringList arguments;
        ServerTestConnectionKind kind;
        bool encrypted;
    } cases[] = {
        {"HTTPS", {QStringLiteral("-k"), QStringLiteral("https://") + address + QStringLiteral("/probe")},
            ServerTestConnectionKind::Http, true},
        {"plain HTTP", {QStringLiteral("http://") + address + QStringLiteral("/probe")},
            ServerTestConnectionKind::Http, false},
        {"WebSocket upgrade over TLS",
            QStringList {
                QStringLiteral("-k"), QStringLiteral("https://") + address + QStringLiteral("/events")}
                + upgradeHeaders,
            ServerTestConnectionKind::WebSocket, true},
        {"plain WebSocket upgrade",
            QStringList {QStringLiteral("http://") + address + QStringLiteral("/events")} + upgradeHeaders,
            ServerTestConnectionKind::WebSocket, false},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        m_handed.clear();
        const ServerTestPeerRun run = serverTestRunPeer(QStringLiteral("curl"),
            QStringList {QStringLiteral("-sS"), QStringLiteral("--http1.1"), QStringLiteral("--max-time"),
                QStringLiteral("10")}
                + testCase.arguments);
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_EQ(run.standardOutput, QByteArray("sorbl"));
        ASSERT_EQ(m_handed.size(), 1u);
        EXPECT_EQ(m_handed.front().kind, testCase.kind);
        EXPECT_EQ(m_handed.front().encrypted, testCase.encrypted);
    }
}

TEST_F(SorbelServerTest, SocketsNobodyReceivesAreClosed)
{
    createServer(SslArgs());
    m_server->restartTcpUdpListeners();
    const QString url = QStringLiteral("http://127.0.0.1:") + QString::number(port()) + QStringLiteral("/");
    const struct
    {
        const char *name;
        QStringList headers;
        const char *logLine;
    } cases[] = {
        {"HTTP", {}, "HTTP is not served; closing the connection of 127.0.0.1"},
        {"WebSocket",
            {QStringLiteral("-H"), QStringLiteral("Connection: Upgrade"), QStringLiteral("-H"),
                QStringLiteral("Upgrade: websocket")},
            "WebSocket is not served; closing the connection of 127.0.0.1"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test_support::LogCapture log;
        const ServerTestPeerRun run = serverTestRunPeer(QStringLiteral("curl"),
            QStringList {QStringLiteral("-sS"), QStringLiteral("--max-time"), QStringLiteral("10"), url}
                + testCase.headers);
        // 52: the server closed the connection without a reply.
        EXPECT_EQ(run.exitCode, 52) << run.standardError.toStdString();
        EXPECT_TRUE(log.contains(QtDebugMsg, QString::fromLatin1(testCase.logLine)));
    }
    // The closed sockets leave detection on their handshake thread.
    EXPECT_TRUE(test_support::runEventLoopUntil(
        [this] { return m_server->tcpListener()->undecidedSocketCount() == 0; }));
}

// A restart takes the listening socket over: connections that wait to be accepted while the
// listener is replaced are served by the new one, on the same port, and those the old one's
// accept thread took meanwhile are served by the old one, which goes once it has drained.
TEST_F(SorbelServerTest, ARestartKeepsTheConnectionsWaitingToBeAccepted)
{
    createServer(SslArgs());
    serveConnections();
    m_server->restartTcpUdpListeners();
    const quint16 firstPort = port();
    ASSERT_NE(firstPort, 0);
    // The system completes the connections on its own; the listener's accept thread may have
    // taken some of them when it is replaced.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress(QHostAddress::LocalHost), firstPort);
        ASSERT_TRUE(clients.back()->waitForConnected(30000));
    }
    const QPointer<TcpListener> previous = m_server->tcpListener();
    m_server->restartTcpUdpListeners();
    EXPECT_NE(m_server->tcpListener(), previous.data());
    EXPECT_EQ(port(), firstPort);

    for (const auto &client : clients)
        client->write("GET /probe HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(test_support::runEventLoopUntil([&clients] {
        return std::all_of(clients.cbegin(), clients.cend(),
            [](const auto &client) { return client->state() == QAbstractSocket::UnconnectedState; });
    }));
    for (const auto &client : clients)
        EXPECT_TRUE(client->readAll().endsWith("sorbl"));
    EXPECT_EQ(m_handed.size(), clients.size());
    EXPECT_TRUE(test_support::runEventLoopUntil([&previous] { return previous.isNull(); }));
}

TEST_F(SorbelServerTest, CertificateFileChangesRestartTheListenerOnTheSamePort)
{
    const QString certificatePath = m_folder.writeFile(QStringLiteral("tls/certificate.pem"),
        server_core_test::fixtureBytes(QStringLiteral("server_certificate.pem")));
    const QByteArray keyBytes = server_core_test::fixtureBytes(QStringLiteral("server_key.pem"));
    const QString keyPath = m_folder.writeFile(QStringLiteral("tls/key.pem"), keyBytes);
    const QSslCertificate fileCertificate
        = server_core_test::fixtureCertificate(QStringLiteral("server")).certificate();
    const QSslCertificate selfSigned
        = server_core_test::fixtureCertificate(QStringLiteral("other")).certificate();

    createServer(SslArgs(certificatePath, keyPath, QByteArray()));
    serveConnections();
    m_server->restartTcpUdpListeners();
    const quint16 firstPort = port();
    ASSERT_NE(firstPort, 0);
    EXPECT_EQ(server_core_test::presentedCertificate(port()), fileCertificate);
    const QList<FileWatcher *> watchers = m_server->sslCertificateManager()->findChildren<FileWatcher *>();
    ASSERT_EQ(watchers.size(), 2);
    for (FileWatcher *watcher : watchers)
        EXPECT_EQ(watcher->filePath() == certificatePath || watcher->filePath() == keyPath, true);

    const auto touch = [](const QString &path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(30), QFileDevice::FileModificationTime));
    };
    const struct
    {
        const char *name;
        std::function<void()> change;
        QSslCertificate presented;
        QString logLine;
        // Only a change of the certificate or key restarts the listener.
        bool restarts;
    } steps[] = {
        {"certificate file touched", [&] { touch(certificatePath); }, fileCertificate,
            QStringLiteral("SSL certificate loaded successfully from file:"), false},
        {"key file deleted", [&] { ASSERT_TRUE(QFile::remove(keyPath)); }, selfSigned,
            QStringLiteral(
                "Cannot create SSL Certificate from file; using self signed SSL Certificate instead."),
            true},
        {"key file restored", [&] { m_folder.writeFile(QStringLiteral("tls/key.pem"), keyBytes); },
            fileCertificate, QStringLiteral("SSL certificate loaded successfully from file:"), true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // One client still in protocol detection and one handed-over HTTP connection.
        auto detecting = server_core_test::connectTls(port());
        ASSERT_TRUE(server_core_test::waitEncrypted(detecting.get()));
        detecting->write("GE");
        QSslSocket established;
        established.connectToHost(QStringLiteral("127.0.0.1"), port());
        established.write("POST /keep HTTP/1.1\r\nHost: x\r\n");
        m_handed.clear();
        ASSERT_TRUE(test_support::runEventLoopUntil([this] { return m_handed.size() == 1; }));
        ASSERT_TRUE(test_support::runEventLoopUntil(
            [this] { return m_server->tcpListener()->undecidedSocketCount() == 1; }));

        test_support::LogCapture log;
        const QPointer<TcpListener> previous = m_server->tcpListener();
        int changes = 0;
        const QMetaObject::Connection counter = QObject::connect(m_server->sslCertificateManager(),
            &SslCertificateManager::changed, m_server.get(), [&changes] { ++changes; });
        step.change();
        for (FileWatcher *watcher : watchers)
            watcher->service();
        QObject::disconnect(counter);

        EXPECT_EQ(changes, step.restarts ? 1 : 0);
        EXPECT_TRUE(log.contains(step.logLine));
        EXPECT_EQ(m_server->tcpListener() != previous.data(), step.restarts);
        EXPECT_EQ(port(), firstPort);
        EXPECT_EQ(server_core_test::presentedCertificate(port()), step.presented);
        // The detecting client finishes on the listener it came to, which goes after it; the
        // established one goes on.
        detecting->write("T /detecting HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(
            test_support::runEventLoopUntil([&detecting] { return detecting->bytesAvailable() > 0; }));
        EXPECT_TRUE(detecting->readAll().endsWith("sorbl"));
        EXPECT_TRUE(test_support::runEventLoopUntil(
            [&] { return previous == m_server->tcpListener() || previous.isNull(); }));
        EXPECT_EQ(established.state(), QAbstractSocket::ConnectedState);
        established.write("\r\n");
        EXPECT_TRUE(
            test_support::runEventLoopUntil([&established] { return established.bytesAvailable() > 0; }));
        EXPECT_TRUE(established.readAll().endsWith("sorbl"));
    }
}
