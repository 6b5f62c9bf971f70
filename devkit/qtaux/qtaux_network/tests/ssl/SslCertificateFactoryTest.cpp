#include "ssl/SslCertificateFactory.h"
#include "ssl/CaCertificateLoader.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QFileInfo>
#include <QSslConfiguration>
#include <gtest/gtest.h>

namespace {

QString sslFactoryFixture(const QString &name)
{
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/fixtures/") + name;
}

QSslCertificate sslFactoryFixtureCertificate(const QString &name)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(sslFactoryFixture(name));
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

} // namespace

TEST(SslCertificateFactoryTest, LoadsTheFirstCertificateAndTheMatchingKey)
{
    const QSslCertificate serverCertificate
        = sslFactoryFixtureCertificate(QStringLiteral("server_certificate.pem"));
    ASSERT_FALSE(serverCertificate.isNull());

    const struct
    {
        const char *name;
        const char *certificate;
        const char *key;
        QByteArray password;
    } cases[] = {
        {"plain key", "server_certificate.pem", "server_key.pem", QByteArray()},
        {"plain key, a password is not needed", "server_certificate.pem", "server_key.pem", "unused"},
        {"chain file: its first entry", "server_chain.pem", "server_key.pem", QByteArray()},
        {"encrypted key with its password", "server_certificate.pem", "server_key_encrypted.pem",
            "fixture-password"},
    };
    for (const auto &testCase : cases) {
        QList<QString> errors {QStringLiteral("stale")};
        const SslCertificate result
            = SslCertificateFactory::createFromFile(sslFactoryFixture(testCase.certificate),
                sslFactoryFixture(testCase.key), testCase.password, &errors);
        EXPECT_FALSE(result.isNull()) << testCase.name;
        EXPECT_TRUE(errors.isEmpty()) << testCase.name;
        EXPECT_EQ(result.certificate(), serverCertificate) << testCase.name;
        EXPECT_EQ(result.privateKey().algorithm(), QSsl::Rsa) << testCase.name;
        EXPECT_EQ(result.privateKey().type(), QSsl::PrivateKey) << testCase.name;
        EXPECT_EQ(result.privateKey().length(), 2048) << testCase.name;
        EXPECT_FALSE(result.toString().contains(QStringLiteral("PRIVATE"))) << testCase.name;
    }
}

TEST(SslCertificateFactoryTest, FailuresGiveTheNullCertificateAndTheirErrors)
{
    test_support::TemporaryFolder folder;
    const QString garbage = folder.writeFile(QStringLiteral("garbage.pem"), "not a certificate\n");
    const QString empty = folder.writeFile(QStringLiteral("empty.pem"), QByteArray());
    const QString missing = folder.filePath(QStringLiteral("missing.pem"));
    const QString certificate = sslFactoryFixture(QStringLiteral("server_certificate.pem"));
    const QString key = sslFactoryFixture(QStringLiteral("server_key.pem"));
    const QString encryptedKey = sslFactoryFixture(QStringLiteral("server_key_encrypted.pem"));

    const struct
    {
        const char *name;
        QString certificate;
        QString key;
        QByteArray password;
        // The first error, exactly; empty when it comes from the TLS library.
        QString firstError;
    } cases[] = {
        {"no certificate file", missing, key, QByteArray(),
            "SSL Certificate is not found by path: " + missing},
        {"certificate path is a folder", folder.path(), key, QByteArray(),
            "SSL Certificate is not found by path: " + folder.path()},
        {"no key file", certificate, missing, QByteArray(),
            "SSL Private Key is not found by path: " + missing},
        {"no certificate in the file", garbage, key, QByteArray(), QString()},
        {"empty certificate file", empty, key, QByteArray(), QString()},
        {"no key in the file", certificate, garbage, QByteArray(), QString()},
        {"wrong password", certificate, encryptedKey, "wrong-password", QString()},
        {"encrypted key without a password", certificate, encryptedKey, QByteArray(), QString()},
        {"key of another certificate", certificate, sslFactoryFixture(QStringLiteral("other_key.pem")),
            QByteArray(), "SSL Private Key does not belong to the SSL Certificate"},
    };
    for (const auto &testCase : cases) {
        test_support::LogCapture log;
        QList<QString> errors;
        const SslCertificate result = SslCertificateFactory::createFromFile(
            testCase.certificate, testCase.key, testCase.password, &errors);
        EXPECT_TRUE(result.isNull()) << testCase.name;
        EXPECT_TRUE(result.certificate().isNull()) << testCase.name;
        EXPECT_TRUE(result.privateKey().isNull()) << testCase.name;
        ASSERT_FALSE(errors.isEmpty()) << testCase.name;
        if (!testCase.firstError.isEmpty()) {
            EXPECT_EQ(errors.first(), testCase.firstError) << testCase.name;
            EXPECT_TRUE(log.contains(QtCriticalMsg, testCase.firstError)) << testCase.name;
        }
        // The password never reaches a log line or an error text.
        if (!testCase.password.isEmpty()) {
            for (const auto &line : log.lines())
                EXPECT_FALSE(line.text.contains(QString::fromLatin1(testCase.password))) << testCase.name;
            for (const QString &error : errors)
                EXPECT_FALSE(error.contains(QString::fromLatin1(testCase.password))) << testCase.name;
        }
    }

    // Without an errors list the call only logs.
    EXPECT_TRUE(SslCertificateFactory::createFromFile(missing, key, QByteArray(), nullptr).isNull());
}

TEST(CaCertificateLoaderTest, ResourceAuthoritiesJoinTheDefaultConfigurationOnce)
{
    test_support::LogCapture log;
    const QList<QSslCertificate> fromResources = CaCertificateLoader::createCaCertificatesFromAppResources();
    // The embedded root bundle holds the public root authorities (well over a hundred).
    EXPECT_GT(fromResources.size(), 100);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("created from app resources.")));

    CaCertificateLoader::loadExtraCaCertificates();
    const QList<QSslCertificate> afterFirst = QSslConfiguration::defaultConfiguration().caCertificates();
    for (const QSslCertificate &certificate : fromResources)
        ASSERT_TRUE(afterFirst.contains(certificate));

    log.clear();
    CaCertificateLoader::loadExtraCaCertificates();
    const QList<QSslCertificate> afterSecond = QSslConfiguration::defaultConfiguration().caCertificates();
    EXPECT_EQ(afterSecond, afterFirst);
    EXPECT_TRUE(log.contains(QtDebugMsg,
        QString::number(fromResources.size()) + QStringLiteral(" duplicated ca-certificates ignored.")));
    EXPECT_TRUE(log.contains(QtDebugMsg,
        QString::number(afterSecond.size())
            + QStringLiteral(" ca-certificates are currently in the default SSL configuration.")));
}
