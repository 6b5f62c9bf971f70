#include "ssl/SslSocketLogger.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"

#include <QFileInfo>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <gtest/gtest.h>

#include <memory>

namespace {

QString sslLoggerFixture(const QString &name)
{
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/fixtures/") + name;
}

} // namespace

// A client that checks the server's certificate: every problem is logged, and the logger does not
// change the outcome (the handshake fails as it would without it).
TEST(SslSocketLoggerTest, LogsVerificationProblemsWithoutChangingTheHandshake)
{
    QSslServer server;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(
        QSslCertificate::fromPath(sslLoggerFixture("server_certificate.pem")).first());
    QFile keyFile(sslLoggerFixture("server_key.pem"));
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa));
    server.setSslConfiguration(configuration);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    test_support::LogCapture log;
    QSslSocket client;
    new SslSocketLogger(&client);
    EXPECT_EQ(client.findChildren<SslSocketLogger *>().size(), 1);
    client.connectToHostEncrypted(QStringLiteral("127.0.0.1"), server.serverPort());
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&client] { return client.isEncrypted() || client.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(client.isEncrypted());

    // The certificate is self-signed and names "localhost", not the address.
    for (const QSslError::SslError error : {QSslError::HostNameMismatch, QSslError::SelfSignedCertificate}) {
        const QString text = QSslError(error).errorString();
        const auto lines = log.linesContaining(text);
        // Once as a verification error, once among the handshake's errors.
        EXPECT_EQ(lines.size(), 2) << text.toStdString();
        for (const auto &line : lines)
            EXPECT_EQ(line.type, QtDebugMsg);
    }
}
