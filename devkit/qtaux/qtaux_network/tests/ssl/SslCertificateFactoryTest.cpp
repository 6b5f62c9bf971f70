/*
 * Checks how certificates and keys are loaded from files, how self-signed certificates are made,
 * and how the embedded root authorities join Qt's default TLS configuration. The loading tests run
 * tables of files through createFromFile and judge the returned pair together with the errors list
 * and the log. The self-signed test hands each made certificate to the openssl command and
 * compares its text output, so the extensions are read by a separate program. The last test
 * changes the process-wide default QSslConfiguration and does not restore it, so tests that run
 * later in the same process see the added authorities.
 */
#include "ssl/SslCertificateFactory.h"
#include "ssl/CaCertificateLoader.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

QString sslFactoryFixture(const QString &name)
{
    // The fixtures are found beside this source file through the path compiled into the binary, so
    // the source tree must still be there when the tests run.
    return QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/fixtures/") + name;
}

QSslCertificate sslFactoryFixtureCertificate(const QString &name)
{
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(sslFactoryFixture(name));
    // A missing or unreadable fixture gives a null certificate instead of calling first() on an
    // empty list; the caller has to check for it.
    return certificates.isEmpty() ? QSslCertificate() : certificates.first();
}

} // namespace

TEST(SslCertificateFactoryTest, LoadsTheFirstCertificateAndTheMatchingKey)
{
    const QSslCertificate serverCertificate
        = sslFactoryFixtureCertificate(QStringLiteral("server_certificate.pem"));
    // Stops here when the fixture is absent, so that the rows below are not compared with a null
    // certificate.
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
        // The list starts with an old entry: a successful call has to empty it, not merely add
        // nothing.
        QList<QString> errors {QStringLiteral("stale")};
        const SslCertificate result
            = SslCertificateFactory::createFromFile(sslFactoryFixture(testCase.certificate),
                sslFactoryFixture(testCase.key), testCase.password, &errors);
        EXPECT_FALSE(result.isNull()) << testCase.name;
        EXPECT_TRUE(errors.isEmpty()) << testCase.name;
        // For the chain row this equality shows that the leading certificate was taken, since the
        // expected value comes from the single-certificate file.
        EXPECT_EQ(result.certificate(), serverCertificate) << testCase.name;
        EXPECT_EQ(result.privateKey().algorithm(), QSsl::Rsa) << testCase.name;
        EXPECT_EQ(result.privateKey().type(), QSsl::PrivateKey) << testCase.name;
        EXPECT_EQ(result.privateKey().length(), 2048) << testCase.name;
        // The header of a PEM private key contains the word PRIVATE, so its absence shows that the
        // printed form does not carry the key in PEM.
        EXPECT_FALSE(result.toString().contains(QStringLiteral("PRIVATE"))) << testCase.name;
    }
}

TEST(SslCertificateFactoryTest, FailuresGiveTheNullCertificateAndTheirErrors)
{
    test_support::TemporaryFolder folder;
    // This file exists and can be read, so its row gets past the path check and fails only when
    // the content is parsed.
    const QString garbage = folder.writeFile(QStringLiteral("garbage.pem"), "not a certificate\n");
    const QString empty = folder.writeFile(QStringLiteral("empty.pem"), QByteArray());
    const QString missing = folder.filePath(QStringLiteral("missing.pem"));
    const QString certificate = sslFactoryFixture(QStringLiteral("server_certificate.pem"));
    const QString key = sslFactoryFixture(QStringLiteral("server_key.pem"));
    const QString encryptedKey = sslFactoryFixture(QStringLiteral("server_key_encrypted.pem"));

    // Each row spoils one input and keeps the others usable, so the error can be traced to that
    // input.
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
        // A new capture for each row, so a message logged by an earlier row cannot satisfy the
        // check of a later one.
        test_support::LogCapture log;
        QList<QString> errors;
        const SslCertificate result = SslCertificateFactory::createFromFile(
            testCase.certificate, testCase.key, testCase.password, &errors);
        EXPECT_TRUE(result.isNull()) << testCase.name;
        // Both halves are checked as well as isNull(): a certificate that loaded before its key
        // failed must not remain in the result.
        EXPECT_TRUE(result.certificate().isNull()) << testCase.name;
        EXPECT_TRUE(result.privateKey().isNull()) << testCase.name;
        // Has to stop the test, because errors.first() below is not valid on an empty list.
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

// What openssl x509 -text prints of a certificate; empty (with a failure) when it cannot.
QString sslFactoryOpensslText(const QSslCertificate &certificate, const QString &folder)
{
    // The name is fixed, so each call overwrites the certificate of the previous one in the same
    // folder.
    const QString path = folder + QStringLiteral("/certificate.pem");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(certificate.toPem()) < 0) {
        ADD_FAILURE() << "cannot write the certificate";
        return QString();
    }
    // Closing flushes QFile's buffer; without it openssl could read an incomplete file.
    file.close();
    if (!QFileInfo(QStringLiteral("/usr/bin/openssl")).isExecutable()) {
        ADD_FAILURE() << "openssl is missing: run scripts/install-dependencies.sh";
        return QString();
    }
    QProcess openssl;
    openssl.start(QStringLiteral("/usr/bin/openssl"), {"x509", "-noout", "-text", "-in", path});
    // waitForFinished also returns false when the process could not start or is still running
    // after 60 seconds.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        ADD_FAILURE() << "openssl x509 failed: " << openssl.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(openssl.readAllStandardOutput());
}

TEST(SslCertificateFactoryTest, SelfSignedCertificatesNameTheServerAndShareNoSerialNumber)
{
    test_support::TemporaryFolder folder;
    const QString machine = QSysInfo::machineHostName();
    // The machine name is part of every expected row; an empty one would make those expectations
    // meaningless.
    ASSERT_FALSE(machine.isEmpty());
    struct Case
    {
        QString listenHost;
        QString commonName;
        // In the order and with the prefixes that openssl prints, because the comparison below is
        // between ordered lists.
        QStringList alternativeNames;
    };
    const Case cases[] = {
        {QStringLiteral("127.0.0.1"), machine,
            {QStringLiteral("DNS:") + machine, QStringLiteral("IP Address:127.0.0.1")}},
        {QStringLiteral("chat.example.org"), QStringLiteral("chat.example.org"),
            {QStringLiteral("DNS:chat.example.org"), QStringLiteral("DNS:") + machine}},
        // The any-address names no host: only the machine is named.
        {QStringLiteral("0.0.0.0"), machine, {QStringLiteral("DNS:") + machine}},
    };
    QStringList serials;
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.listenHost.toStdString());
        QList<QString> errors;
        const SslCertificate made = SslCertificateFactory::createSelfSigned(&errors, testCase.listenHost);
        ASSERT_FALSE(made.isNull()) << QStringList(errors).join(QStringLiteral("; ")).toStdString();
        EXPECT_TRUE(errors.isEmpty());
        const QString text = sslFactoryOpensslText(made.certificate(), folder.path());

        EXPECT_TRUE(text.contains(QStringLiteral("Version: 3 (0x2)"))) << text.toStdString();
        // Sixteen bytes, printed as hexadecimal pairs joined by ':' on the line after the title.
        static const QRegularExpression serialPattern(
            QStringLiteral("Serial Number:\\s*\\n\\s*((?:[0-9a-f]{2}:){15}[0-9a-f]{2})\\s*\\n"));
        // Fifteen pairs with a colon and one without make the sixteen bytes; a shorter serial
        // number does not match and fails the next line.
        const QRegularExpressionMatch serial = serialPattern.match(text);
        ASSERT_TRUE(serial.hasMatch()) << text.toStdString();
        serials.append(serial.captured(1));
        // Issuer and subject carry the same name, as a self-signed certificate requires. The
        // newline in the searched text rules out a longer name or further fields after it. The
        // spacing is openssl's own, so a change in its print format would fail these checks too.
        EXPECT_TRUE(text.contains(QStringLiteral("Issuer: CN = ") + testCase.commonName + QLatin1Char('\n')));
        EXPECT_TRUE(
            text.contains(QStringLiteral("Subject: CN = ") + testCase.commonName + QLatin1Char('\n')));
        EXPECT_TRUE(
            text.contains(QStringLiteral("X509v3 Basic Constraints: critical\n                CA:FALSE")));
        EXPECT_TRUE(text.contains(QStringLiteral(
            "X509v3 Key Usage: critical\n                Digital Signature, Key Encipherment")));
        EXPECT_TRUE(text.contains(
            QStringLiteral("X509v3 Extended Key Usage: \n                TLS Web Server Authentication")));
        static const QRegularExpression alternativePattern(
            QStringLiteral("X509v3 Subject Alternative Name: \\n\\s*([^\\n]*)\\n"));
        const QRegularExpressionMatch alternative = alternativePattern.match(text);
        ASSERT_TRUE(alternative.hasMatch()) << text.toStdString();
        // For the second row the captured line is "DNS:chat.example.org, DNS:" plus the machine
        // name, which splits into two entries; an extra, missing or reordered name fails.
        EXPECT_EQ(alternative.captured(1).split(QStringLiteral(", ")), testCase.alternativeNames);
        EXPECT_TRUE(text.contains(QStringLiteral("Public-Key: (4096 bit)")));
        EXPECT_TRUE(text.contains(QStringLiteral("Signature Algorithm: sha384WithRSAEncryption")));
        // The lifetime is 3 * 365 * 86400 = 94608000 seconds: three years of 365 days, with no
        // leap day added. Taking the difference keeps the check independent of the current time.
        EXPECT_EQ(made.certificate().expiryDate().toSecsSinceEpoch()
                - made.certificate().effectiveDate().toSecsSinceEpoch(),
            94608000);
    }
    // No two certificates share their serial number, as two installations must not.
    serials.removeDuplicates();
    // One serial number for each row of cases, so this count has to change with the table.
    EXPECT_EQ(serials.size(), 3);
}

TEST(CaCertificateLoaderTest, ResourceAuthoritiesJoinTheDefaultConfigurationOnce)
{
    test_support::LogCapture log;
    const QList<QSslCertificate> fromResources = CaCertificateLoader::createCaCertificatesFromAppResources();
    // The embedded root bundle holds the public root authorities (well over a hundred).
    EXPECT_GT(fromResources.size(), 100);
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("created from app resources.")));

    CaCertificateLoader::loadExtraCaCertificates();
    // The first call is judged by containment, not by size, because the default configuration may
    // already hold some of these authorities.
    const QList<QSslCertificate> afterFirst = QSslConfiguration::defaultConfiguration().caCertificates();
    for (const QSslCertificate &certificate : fromResources)
        ASSERT_TRUE(afterFirst.contains(certificate));

    // Drops the messages of the first call, so those checked below can only come from the second.
    log.clear();
    CaCertificateLoader::loadExtraCaCertificates();
    const QList<QSslCertificate> afterSecond = QSslConfiguration::defaultConfiguration().caCertificates();
    // List equality covers the order too: the second call must neither add nor rearrange anything.
    EXPECT_EQ(afterSecond, afterFirst);
    // Every embedded certificate is now a duplicate, so with 140 of them the line would begin with
    // "140 duplicated".
    EXPECT_TRUE(log.contains(QtDebugMsg,
        QString::number(fromResources.size()) + QStringLiteral(" duplicated ca-certificates ignored.")));
    EXPECT_TRUE(log.contains(QtDebugMsg,
        QString::number(afterSecond.size())
            + QStringLiteral(" ca-certificates are currently in the default SSL configuration.")));
}
