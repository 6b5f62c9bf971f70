/*
 * Tests that the idle detector calls its quit callback after a time with no pooled connection. The
 * first test gives it an empty pool, the second real TLS connections, the third only null pointers
 * and a very long time-out. Connections travel from a client QSslSocket through a local QSslServer
 * into the pool, whose connection count tells the helpers when an opening or closing has taken
 * effect. All of it runs on the test's own event loop, so nothing moves on unless a test runs that
 * loop.
 */
#include "idle/SorbelServerIdleDetector.h"
#include "TcpConnectionPool.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TlsTestListener.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace {

// Encodes one object per call: a non-null key wins and the certificate is then ignored, so a
// caller wanting the certificate passes null for the key.
QByteArray idleTestPem(EVP_PKEY *key, X509 *certificate)
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (key != nullptr)
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    else
        PEM_write_bio_X509(bio.get(), certificate);
    char *data = nullptr;
    // The pointer leads into memory the BIO still owns. QByteArray copies the bytes, so the result
    // outlives the BIO freed on return.
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(length));
}

// A self-signed P-256 certificate for the listener of the test.
QSslConfiguration idleTestServerConfiguration()
{
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    // X.509 versions count from zero, so 2 means version 3.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Valid from an hour ago until a day ahead, in seconds relative to now, so a small clock
    // difference does not make the certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    // Issuer equal to subject makes it self-signed. This and every other field must be set before
    // X509_sign, as the signature covers them.
    X509_set_issuer_name(certificate.get(), name);
    X509_sign(certificate.get(), key.get(), EVP_sha256());

    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(idleTestPem(nullptr, certificate.get()), QSsl::Pem));
    configuration.setPrivateKey(QSslKey(idleTestPem(key.get(), nullptr), QSsl::Ec, QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

// Frame-protocol connections as the listener makes them: TLS on 127.0.0.1, each encrypted
// socket handed to the pool.
class IdleTestConnections
{
public:
    explicit IdleTestConnections(TcpConnectionPool *pool)
    {
        m_server.setSslConfiguration(idleTestServerConfiguration());
        test_support::keepSlowHandshakes(&m_server);
        // The lambda keeps the raw pool pointer and this, so the pool must outlive the server and
        // this object must stay where it is. The loop drains the queue, since several sockets may
        // be waiting when the signal is handled.
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this, pool] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                pool->createConnection(socket);
        });
        // Port 0 lets the system choose a free port; connect() asks the server which one it got.
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    // A new client; true once the pool holds its connection.
    bool connect(TcpConnectionPool *pool)
    {
        // Taken before the client starts, so the wait ends on a rise above this count, whatever
        // was pooled already.
        const int before = pool->connectionCount();
        auto client = std::make_unique<QSslSocket>();
        client->setPeerVerifyMode(QSslSocket::VerifyNone);
        client->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_server.serverPort());
        // The client is stored before the wait because destroying the socket would drop its
        // connection.
        m_clients.push_back(std::move(client));
        return test_support::runEventLoopUntil([pool, before] { return pool->connectionCount() > before; });
    }

    // Closes the oldest client; true once the pool has let its connection go.
    bool closeOldest(TcpConnectionPool *pool)
    {
        const int before = pool->connectionCount();
        m_clients.front()->disconnectFromHost();
        m_clients.erase(m_clients.begin());
        return test_support::runEventLoopUntil([pool, before] { return pool->connectionCount() < before; });
    }

private:
    QSslServer m_server;
    std::vector<std::unique_ptr<QSslSocket>> m_clients;
};

} // namespace

TEST(SorbelServerIdleDetector, QuitsAfterTheTimeOutWithoutConnections)
{
    test_support::LogCapture log;
    TcpConnectionPool pool;
    int quits = 0;
    QElapsedTimer clock;
    clock.start();
    // The callback holds quits by reference, so quits is declared first and outlives the detector.
    SorbelServerIdleDetector detector(
        300, &pool, [&quits] { ++quits; }, nullptr);
    EXPECT_TRUE(detector.isCounting());
    // The message gives whole seconds: 300 ms / 1000 is 0.
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Idle timeout is set to 0 seconds.")));

    ASSERT_TRUE(test_support::runEventLoopUntil([&quits] { return quits > 0; }));
    // The bound is 50 ms below the time-out, leaving room for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(log.contains(QtInfoMsg, QStringLiteral("Quit by idle timeout")));
    // Waits longer than another full 300 ms, so a count that repeated would show as a second quit.
    test_support::runEventLoopFor(400);
    EXPECT_EQ(quits, 1);
}

TEST(SorbelServerIdleDetector, ConnectionsStopTheCountUntilTheLastHasGone)
{
    TcpConnectionSettings settings;
    settings.workerThreadCount = 2;
    TcpConnectionPool pool(settings);
    // Declared after the pool, so it is destroyed before the pool it points to.
    IdleTestConnections connections(&pool);
    int quits = 0;
    test_support::LogCapture log;
    // Long enough that the first connection comes before the time-out on a busy machine.
    constexpr int TimeoutMillis = 5000;
    SorbelServerIdleDetector detector(
        TimeoutMillis, &pool, [&quits] { ++quits; }, nullptr);
    ASSERT_TRUE(detector.isCounting());

    ASSERT_TRUE(connections.connect(&pool));
    EXPECT_FALSE(detector.isCounting());
    EXPECT_EQ(log.linesContaining(QStringLiteral("Idle timeout canceled by incoming connection.")).size(), 1);

    // A second connection, and the end of one of two, change nothing and log nothing.
    log.clear();
    ASSERT_TRUE(connections.connect(&pool));
    ASSERT_TRUE(connections.closeOldest(&pool));
    EXPECT_FALSE(detector.isCounting());
    // The prefix matches both the message for a started count and the one for a canceled count.
    EXPECT_TRUE(log.linesContaining(QStringLiteral("Idle timeout")).isEmpty());
    // Longer than the time-out with a connection: no quit.
    test_support::runEventLoopFor(TimeoutMillis + 200);
    EXPECT_EQ(quits, 0);

    // The last one gone: the count starts from zero.
    QElapsedTimer clock;
    ASSERT_TRUE(connections.closeOldest(&pool));
    clock.start();
    EXPECT_TRUE(detector.isCounting());
    // The log was cleared after the first connection, so the single match comes from this restart.
    EXPECT_EQ(log.linesContaining(QStringLiteral("Idle timeout is set to")).size(), 1);
    ASSERT_TRUE(test_support::runEventLoopUntil([&quits] { return quits > 0; }));
    // The clock starts only after closeOldest() has returned, by when the count may already be
    // running; the 100 ms allow for that head start.
    EXPECT_GE(clock.elapsed(), TimeoutMillis - 100);
}

TEST(SorbelServerIdleDetector, LongTimeOutsDoNotOverflow)
{
    test_support::LogCapture log;
    // 3,000,000 s is 3e9 ms: more than a 32-bit count holds.
    SorbelServerIdleDetector detector(3000000, nullptr, nullptr);
    EXPECT_TRUE(detector.isCounting());
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Idle timeout is set to 3000000 seconds.")));
    // Cut to 32 signed bits, 3,000,000,000 would become -1,294,967,296. A short run of the loop is
    // enough to show a quit from a time-out that ended up negative or tiny.
    test_support::runEventLoopFor(100);
    EXPECT_FALSE(log.contains(QStringLiteral("Quit by idle timeout")));
}
