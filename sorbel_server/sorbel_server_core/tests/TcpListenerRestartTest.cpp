/*
 * Checks that a restart of the server's TCP listener after a certificate change drops no client
 * that is still being sorted by protocol or is still in its TLS handshake. The fixture runs a
 * server on loopback with a certificate and key read from files, rewrites those files on demand,
 * and makes the watchers look at them at once. Clients stop partway through a request or a
 * ClientHello, the files change, and only then do the clients send the rest. The Qt clients run on
 * the test's event loop, while the raw OpenSSL client blocks on its own thread and talks to the
 * test through promises.
 */
#include "ServerCoreTestSupport.h"
#include "SorbelServer.h"
#include "SslCertificateManager.h"
#include "files/FileWatcher.h"
#include "listener/TcpListener.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/TemporaryFolder.h"

#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QSslSocket>
#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Tests send this in two pieces, "GE" and then mid(2), which starts with "T /restart", so the
// protocol stays undecided between the two writes.
const QByteArray RestartTestRequest = "GET /restart HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a write to a closed peer
// into an error return instead of a SIGPIPE that would end the whole test process.
bool restartTestSendAll(int descriptor, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t result
            = ::send(descriptor, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (result <= 0)
            return false;
        sent += result;
    }
    return true;
}

// A TLS client on a thread of its own: it sends the first half of its ClientHello, waits until
// it is released, then completes the handshake, sends one HTTP request and reads the answer to
// its end.
class RestartTestSplitHelloClient
{
public:
    ~RestartTestSplitHelloClient()
    {
        // Release must come before the join: a failed assertion can leave the test while the
        // thread still waits for its release, and the join would then never return. A client that
        // was never started has no joinable thread.
        release();
        if (m_thread.joinable())
            m_thread.join();
    }

    void start(quint16 port, const QString &sourceAddress)
    {
        // The address is turned into bytes before the thread starts and captured by value, so the
        // thread does not depend on the caller's string.
        m_thread = std::thread([this, port, source = sourceAddress.toLatin1()] { run(port, source); });
    }
    bool waitHalfSent()
    {
        // Blocks the calling thread without running its event loop. The client can still get this
        // far, because the kernel completes the connection and buffers the bytes before the server
        // accepts.
        return m_halfSentFuture.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }
    void release()
    {
        // Setting a promise twice throws, and both the test and the destructor call this, so the
        // flag lets only the first call through.
        if (!m_isReleased) {
            m_isReleased = true;
            m_release.set_value();
        }
    }
    bool isFinished() const
    {
        // A zero wait makes this a poll, fit for a condition that is checked while the event loop
        // keeps turning.
        return m_finishedFuture.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }

    // Once finished.
    QByteArray answer() const { return m_answer; }
    QSslCertificate peerCertificate() const { return QSslCertificate(m_peerCertificatePem, QSsl::Pem); }
    QString error() const { return m_error; }

private:
    void run(quint16 port, const QByteArray &source)
    {
        // Whichever step fails, control comes back here, so the cleanup and the finished signal
        // happen on every path.
        runSteps(port, source);
        if (m_ssl != nullptr)
            SSL_free(m_ssl);
        if (m_context != nullptr)
            SSL_CTX_free(m_context);
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        // Set last, so that the answer, certificate and error written by this thread are complete
        // and visible to whoever has seen the future ready.
        m_finished.set_value();
    }

    void runSteps(quint16 port, const QByteArray &source)
    {
        m_descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the bind fixes only the source address and the kernel picks a free
        // port.
        sockaddr_in local {};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, source.constData(), &local.sin_addr);
        sockaddr_in server {};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_descriptor, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0
            || ::connect(m_descriptor, reinterpret_cast<sockaddr *>(&server), sizeof(server)) != 0) {
            m_error = QStringLiteral("cannot connect");
            // Also set on failure, so the waiting test goes on at once and finds the error instead
            // of waiting out its 60 seconds.
            m_halfSent.set_value();
            return;
        }
        m_context = SSL_CTX_new(TLS_client_method());
        // The handshake accepts whatever certificate is presented; the test compares it
        // afterwards.
        SSL_CTX_set_verify(m_context, SSL_VERIFY_NONE, nullptr);
        m_ssl = SSL_new(m_context);
        // The ClientHello is made into memory, and sent in two parts.
        BIO *input = BIO_new(BIO_s_mem());
        BIO *output = BIO_new(BIO_s_mem());
        // The SSL object takes ownership of both BIOs. With nothing to read in the input, the
        // SSL_connect below writes the ClientHello to the output and returns unfinished, which is
        // expected, so its result is not used.
        SSL_set_bio(m_ssl, input, output);
        SSL_connect(m_ssl);
        char *data = nullptr;
        const long size = BIO_get_mem_data(output, &data);
        // Copies the bytes out of the BIO's own buffer, which goes away when the BIOs are replaced
        // further down.
        const QByteArray hello(data, size);
        // A size above 16 makes the first part at least 8 bytes. For a hello of 301 bytes,
        // left(150) goes now and mid(150) sends the other 151 after the release.
        const bool firstHalfSent = size > 16 && restartTestSendAll(m_descriptor, hello.left(size / 2));
        m_halfSent.set_value();
        if (!firstHalfSent) {
            m_error = QStringLiteral("no ClientHello");
            return;
        }
        m_release.get_future().wait();
        if (!restartTestSendAll(m_descriptor, hello.mid(size / 2))) {
            m_error = QStringLiteral("cannot send the rest of the ClientHello");
            return;
        }
        // A read that gets no byte for a minute ends: a server that goes silent fails the test
        // with what it had answered, and the client's thread ends.
        const timeval idle {60, 0};
        ::setsockopt(m_descriptor, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof(idle));
        // The socket BIO replaces the memory BIOs, which SSL_set_bio frees. The SSL object keeps
        // its handshake state, so the next SSL_connect goes on to read the server's reply to the
        // hello already sent. BIO_NOCLOSE leaves closing the descriptor to run().
        BIO *socket = BIO_new_socket(m_descriptor, BIO_NOCLOSE);
        SSL_set_bio(m_ssl, socket, socket);
        if (SSL_connect(m_ssl) != 1) {
            m_error = QStringLiteral("handshake failed");
            return;
        }
        // The "get1" call returns a reference of its own, hence the X509_free. PEM text carries
        // the certificate from OpenSSL's type to Qt's.
        if (X509 *certificate = SSL_get1_peer_certificate(m_ssl)) {
            BIO *pem = BIO_new(BIO_s_mem());
            PEM_write_bio_X509(pem, certificate);
            char *pemData = nullptr;
            const long pemSize = BIO_get_mem_data(pem, &pemData);
            m_peerCertificatePem = QByteArray(pemData, pemSize);
            BIO_free(pem);
            X509_free(certificate);
        }
        if (SSL_write(m_ssl, RestartTestRequest.constData(), int(RestartTestRequest.size())) <= 0) {
            m_error = QStringLiteral("cannot send the request");
            return;
        }
        char buffer[4096];
        for (;;) {
            const int result = SSL_read(m_ssl, buffer, sizeof(buffer));
            // The server's close, an error and the idle timeout all end the loop alike; the test
            // judges by the bytes collected so far.
            if (result <= 0)
                break;
            m_answer.append(buffer, result);
        }
    }

    std::thread m_thread;
    std::promise<void> m_halfSent;
    std::promise<void> m_release;
    std::promise<void> m_finished;
    // Members are initialised in declaration order, so the futures must stay below the promises
    // they are taken from.
    std::future<void> m_halfSentFuture = m_halfSent.get_future();
    std::future<void> m_finishedFuture = m_finished.get_future();
    bool m_isReleased = false;
    int m_descriptor = -1;
    SSL_CTX *m_context = nullptr;
    SSL *m_ssl = nullptr;
    QByteArray m_peerCertificatePem;
    QByteArray m_answer;
    QString m_error;
};

class TcpListenerRestartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        // The engine is set up with the "other" pair while the files begin with "server", and the
        // first test checks that the listener presents the one from the files.
        m_engine = server_core_test::engineWithStoredCertificate(
            m_folder.filePath(QStringLiteral("storage")), QStringLiteral("other"));
        m_certificatePath = m_folder.writeFile(QStringLiteral("tls/certificate.pem"),
            server_core_test::fixtureBytes(QStringLiteral("server_certificate.pem")));
        m_keyPath = m_folder.writeFile(
            QStringLiteral("tls/key.pem"), server_core_test::fixtureBytes(QStringLiteral("server_key.pem")));
        const SorbelServerConfig config
            = server_core_test::loopbackServerConfig(m_folder.filePath(QStringLiteral("storage")),
                SslArgs(m_certificatePath, m_keyPath, QByteArray()));
        m_server = std::make_unique<SorbelServer>(config, m_engine->engine());
        // Every handed socket is answered once its request head is in.
        QObject::connect(
            m_server.get(), &SorbelServer::newHttpConnection, m_server.get(), [this](QTcpSocket *socket) {
                // The fixture takes ownership of the handed socket, and the size of this list
                // tells how many connections were handed over.
                m_handed.emplace_back(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // Peeking leaves an incomplete head in the buffer for the next readyRead.
                    // After the answer the buffer is empty, so a further signal does not answer
                    // twice.
                    if (!socket->peek(65536).contains("\r\n\r\n"))
                        return;
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nsorbl");
                    socket->disconnectFromHost();
                });
                // The request may have arrived before the handler was connected, and then no new
                // readyRead need come. The queued call makes the handler look once at what is
                // already buffered.
                QMetaObject::invokeMethod(socket, "readyRead", Qt::QueuedConnection);
            });
        m_server->restartTcpUdpListeners();
        ASSERT_NE(m_server->tcpListener(), nullptr);
        m_watchers = m_server->sslCertificateManager()->findChildren<FileWatcher *>();
        ASSERT_EQ(m_watchers.size(), 2);
        // Connected after the listener has started, so the counter holds only changes that a test
        // brings about.
        QObject::connect(m_server->sslCertificateManager(), &SslCertificateManager::changed, m_server.get(),
            [this] { ++m_changes; });
    }

    void TearDown() override
    {
        // Handed sockets go first, then the server, and the engine last because the server was
        // built on it.
        m_handed.clear();
        m_server.reset();
        m_engine.reset();
    }

    quint16 port() const { return m_server->listeningHostPort().port(); }

    // Writes both files (later times than before) and lets the watchers see them.
    void rewriteFiles(const QString &pairName)
    {
        // Each rewrite moves the file time a further minute ahead, +60 s and then +120 s, so it
        // differs from the earlier one even when rewrites follow within the same clock tick.
        const QDateTime changedAt = QDateTime::currentDateTime().addSecs(60 * ++m_rewrites);
        for (const auto &[path, fixture] :
            {std::pair {m_certificatePath, pairName + QStringLiteral("_certificate.pem")},
                std::pair {m_keyPath, pairName + QStringLiteral("_key.pem")}}) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(server_core_test::fixtureBytes(fixture));
            ASSERT_TRUE(file.setFileTime(changedAt, QFileDevice::FileModificationTime));
        }
        // Called directly rather than left to a timer, so callers can check the change counter as
        // soon as this returns.
        for (FileWatcher *watcher : m_watchers)
            watcher->service();
    }

    static bool waitAnswer(QTcpSocket *client)
    {
        return test_support::runEventLoopUntil(
            [client] {
                // A closed connection also ends the wait, so a client that was cut off fails on
                // its content check and not after a full minute.
                return client->state() == QAbstractSocket::UnconnectedState || client->bytesAvailable() >= 5;
            },
            60000);
    }

    test_support::TemporaryFolder m_folder;
    std::unique_ptr<server_core_test::TestEngine> m_engine;
    std::unique_ptr<SorbelServer> m_server;
    QString m_certificatePath;
    QString m_keyPath;
    // Not owned here: they belong to the certificate manager's object tree and are valid only
    // while the server lives.
    QList<FileWatcher *> m_watchers;
    int m_rewrites = 0;
    int m_changes = 0;
    std::vector<std::unique_ptr<QTcpSocket>> m_handed;
};

} // namespace

// Files written again with the same certificate and key restart nothing: the listener stays the
// same object and connections in detection go on.
TEST_F(TcpListenerRestartTest, RewriteWithTheSameContentRestartsNothing)
{
    // A QPointer turns null when its object is deleted, so a replaced listener is noticed even if
    // a new one were to get the same address.
    const QPointer<TcpListener> listener = m_server->tcpListener();
    QTcpSocket detecting;
    ASSERT_TRUE(detecting.bind(QHostAddress(QStringLiteral("127.0.6.1")), 0));
    detecting.connectToHost(QHostAddress(QHostAddress::LocalHost), port());
    detecting.write("GE");
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return listener->undecidedSocketCount() == 1; }, 60000));

    rewriteFiles(QStringLiteral("server"));
    EXPECT_EQ(m_changes, 0);
    EXPECT_EQ(m_server->tcpListener(), listener.data());
    EXPECT_FALSE(listener.isNull());
    EXPECT_EQ(server_core_test::presentedCertificate(port()),
        server_core_test::fixtureCertificate(QStringLiteral("server")).certificate());

    detecting.write(RestartTestRequest.mid(2));
    ASSERT_TRUE(waitAnswer(&detecting));
    EXPECT_TRUE(detecting.readAll().endsWith("sorbl"));
}

// A new certificate cuts nothing: a plain client and a TLS client that have sent their first
// bytes, and a client that has sent half of its ClientHello, finish on the listener they came
// to, with its certificate, after the change; new handshakes see the new certificate; the old
// listener goes once the last of them has been handed over.
TEST_F(TcpListenerRestartTest, NewCertificateCutsNoConnectionInDetectionOrHandshake)
{
    const QSslCertificate oldCertificate
        = server_core_test::fixtureCertificate(QStringLiteral("server")).certificate();
    const QSslCertificate newCertificate
        = server_core_test::fixtureCertificate(QStringLiteral("other")).certificate();
    const QPointer<TcpListener> previous = m_server->tcpListener();
    const quint16 firstPort = port();

    QTcpSocket plain;
    ASSERT_TRUE(plain.bind(QHostAddress(QStringLiteral("127.0.6.1")), 0));
    plain.connectToHost(QHostAddress(QHostAddress::LocalHost), firstPort);
    plain.write("GE");
    // This client has its handshake behind it before the change and is held only by its unfinished
    // request, unlike the split one, whose handshake completes after the change.
    auto tls = server_core_test::connectTls(firstPort);
    ASSERT_TRUE(server_core_test::waitEncrypted(tls.get()));
    tls->write("GE");
    RestartTestSplitHelloClient splitHello;
    splitHello.start(firstPort, QStringLiteral("127.0.6.2"));
    ASSERT_TRUE(splitHello.waitHalfSent());
    ASSERT_TRUE(splitHello.error().isEmpty()) << splitHello.error().toStdString();
    // Three are the plain, the TLS and the split client. Waiting for all of them ensures that the
    // old listener has accepted each before the files change.
    ASSERT_TRUE(
        test_support::runEventLoopUntil([&] { return previous->undecidedSocketCount() == 3; }, 60000));

    rewriteFiles(QStringLiteral("other"));
    EXPECT_EQ(m_changes, 1);
    ASSERT_NE(m_server->tcpListener(), previous.data());
    EXPECT_EQ(port(), firstPort);
    // The old listener stays while its connections are in flight, and accepts nothing more.
    ASSERT_FALSE(previous.isNull());
    EXPECT_FALSE(previous->isListening());
    EXPECT_EQ(server_core_test::presentedCertificate(port()), newCertificate);
    // The probe for the presented certificate just connected to the same port, yet the count is
    // still 3, so it went to the new listener.
    EXPECT_EQ(previous->undecidedSocketCount(), 3);

    plain.write(RestartTestRequest.mid(2));
    tls->write(RestartTestRequest.mid(2));
    splitHello.release();
    ASSERT_TRUE(waitAnswer(&plain));
    ASSERT_TRUE(waitAnswer(tls.get()));
    // Polled from the event loop, because blocking on the client's thread here would stop the loop
    // that has to serve it.
    ASSERT_TRUE(test_support::runEventLoopUntil([&] { return splitHello.isFinished(); }, 60000));
    EXPECT_TRUE(plain.readAll().endsWith("sorbl"));
    EXPECT_TRUE(tls->readAll().endsWith("sorbl"));
    EXPECT_EQ(tls->peerCertificate(), oldCertificate);
    EXPECT_TRUE(splitHello.error().isEmpty()) << splitHello.error().toStdString();
    EXPECT_TRUE(splitHello.answer().endsWith("sorbl"));
    // The server's half of this handshake ran after the change, so the old certificate shows that
    // the connection stayed with its first listener.
    EXPECT_EQ(splitHello.peerCertificate(), oldCertificate);
    EXPECT_EQ(m_handed.size(), 3u);

    // Then the old listener goes.
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return previous.isNull(); }, 60000));
    EXPECT_EQ(server_core_test::presentedCertificate(port()), newCertificate);
}
