#include "SslCertificateManager.h"
#include "Engine.h"
#include "ServerCoreTestSupport.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "files/FileWatcher.h"
#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include "listener/TcpListener.h"
#include <QDateTime>
#include <QSslCertificateExtension>
#include <QSysInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

SelfSignedSslCertificateOptions certificateManagerTestStored(server_core_test::TestEngine &engine)
{
    return engine.engine()->serverPropertyEngine()->selfSignedSslCertificateOptions();
}

} // namespace

TEST(SslCertificateManagerTest, SelfSignedCertificateIsMadeOnceStoredReadBackAndReplacedWhenCorrupt)
{
    test_support::TemporaryFolder folder;
    const QString storage = folder.filePath(QStringLiteral("storage"));
    QSslCertificate first;
    {
        test_support::LogCapture log;
        server_core_test::TestEngine engine(storage);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        SslCertificateManager manager(SslArgs(), engine.engine(), nullptr,
            SslCertificateManager::DefaultFileWatchIntervalMillis, QStringLiteral("127.0.0.1"));
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&manager] { return !manager.isCreatingSelfSigned(); }, 120000));
        const SslCertificate &made = manager.sslCertificate();
        ASSERT_FALSE(made.isNull());
        first = made.certificate();
        EXPECT_TRUE(
            log.contains(QtDebugMsg, QStringLiteral("Creating a new self-signed SSL certificate...")));
        EXPECT_TRUE(log.contains(
            QtDebugMsg, QStringLiteral("A new self-signed SSL certificate created successfully.")));

        // An X.509 version 3 server certificate with a random 16-byte serial number, naming the
        // machine in its subject (equal to its issuer) and the listen address and the machine in
        // its alternative names; RSA 4096, SHA-384, valid from now for 94608000 seconds.
        EXPECT_EQ(first.version(), QByteArray("3"));
        EXPECT_EQ(QByteArray::fromHex(QByteArray(first.serialNumber()).replace(':', "")).size(), 16);
        const QString machineName = QSysInfo::machineHostName();
        EXPECT_EQ(first.subjectInfo(QSslCertificate::CommonName), QStringList {machineName});
        EXPECT_EQ(first.issuerInfo(QSslCertificate::CommonName), QStringList {machineName});
        // Issued by itself; not a certificate authority (CA:FALSE, no keyCertSign), so not
        // "self-signed" in the library's sense of a root.
        EXPECT_EQ(first.issuerDisplayName(), first.subjectDisplayName());
        EXPECT_TRUE(first.toText().contains(QStringLiteral("sha384WithRSAEncryption")));
        const auto alternativeNames = first.subjectAlternativeNames();
        EXPECT_EQ(
            alternativeNames.values(QSsl::IpAddressEntry), QList<QString> {QStringLiteral("127.0.0.1")});
        EXPECT_EQ(alternativeNames.values(QSsl::DnsEntry), QList<QString> {machineName});
        EXPECT_TRUE(first.toText().contains(QStringLiteral("CA:FALSE")));
        EXPECT_TRUE(first.toText().contains(QStringLiteral("TLS Web Server Authentication")));
        EXPECT_EQ(made.privateKey().algorithm(), QSsl::Rsa);
        EXPECT_EQ(made.privateKey().length(), 4096);
        EXPECT_EQ(first.publicKey().length(), 4096);
        const qint64 effective = first.effectiveDate().toSecsSinceEpoch();
        EXPECT_GE(effective, before - 1);
        EXPECT_LE(effective, QDateTime::currentSecsSinceEpoch());
        EXPECT_EQ(first.expiryDate().toSecsSinceEpoch() - effective, 94608000);

        const SelfSignedSslCertificateOptions stored = certificateManagerTestStored(engine);
        ASSERT_FALSE(stored.isNull());
        EXPECT_EQ(QSslCertificate(stored.caCertificateInPem(), QSsl::Pem), first);
        EXPECT_TRUE(stored.privateKeyInPem().startsWith("-----BEGIN RSA PRIVATE KEY-----"));
        EXPECT_EQ(QSslKey(stored.privateKeyInPem(), QSsl::Rsa), made.privateKey());
        // No key material in the log.
        for (const auto &line : log.lines())
            EXPECT_FALSE(line.text.contains(QStringLiteral("PRIVATE KEY")));
        engine.finishTurn();
    }
    {
        test_support::LogCapture log;
        server_core_test::TestEngine engine(storage);
        SslCertificateManager manager(SslArgs(), engine.engine(), nullptr);
        EXPECT_EQ(manager.sslCertificate().certificate(), first);
        EXPECT_TRUE(log.contains(QtInfoMsg,
            QStringLiteral("The saved self-signed SSL certificate successfully read from local storage.")));
        EXPECT_FALSE(log.contains(QStringLiteral("Creating a new self-signed SSL certificate...")));

        engine.engine()->serverPropertyEngine()->setSelfSignedSslCertificateOptions(
            SelfSignedSslCertificateOptions("-----BEGIN CERTIFICATE-----\ngarbage\n", "not a key"));
        engine.finishTurn();
    }
    {
        test_support::LogCapture log;
        server_core_test::TestEngine engine(storage);
        SslCertificateManager manager(SslArgs(), engine.engine(), nullptr);
        ASSERT_TRUE(
            test_support::runEventLoopUntil([&manager] { return !manager.isCreatingSelfSigned(); }, 120000));
        const QSslCertificate replaced = manager.sslCertificate().certificate();
        EXPECT_FALSE(replaced.isNull());
        EXPECT_NE(replaced, first);
        EXPECT_TRUE(log.contains(QtCriticalMsg,
            QStringLiteral("Invalid self-signed SSL certificate from local storage. Creating new one.")));
        EXPECT_EQ(
            QSslCertificate(certificateManagerTestStored(engine).caCertificateInPem(), QSsl::Pem), replaced);
    }
}

TEST(SslCertificateManagerTest, ConfiguredFilesThatDoNotLoadFallBackToTheStoredCertificate)
{
    test_support::TemporaryFolder folder;
    server_core_test::TestEngine engine(folder.filePath(QStringLiteral("storage")));
    server_core_test::storeSelfSigned(engine.engine(), QStringLiteral("other"));
    engine.finishTurn();
    const QSslCertificate selfSigned
        = server_core_test::fixtureCertificate(QStringLiteral("other")).certificate();
    const QString certificate = server_core_test::fixturePath(QStringLiteral("server_certificate.pem"));
    const QString encryptedKey = server_core_test::fixturePath(QStringLiteral("server_key_encrypted.pem"));
    const QString fileFailure = QStringLiteral("Cannot create SSL certificate from file:");

    const struct
    {
        const char *name;
        SslArgs sslArgs;
        // The manager's first Critical line.
        QString firstLine;
    } cases[] = {
        {"wrong key password", SslArgs(certificate, encryptedKey, "wrong-password"), fileFailure},
        {"key of another certificate",
            SslArgs(
                certificate, server_core_test::fixturePath(QStringLiteral("other_key.pem")), QByteArray()),
            fileFailure},
        {"missing certificate file",
            SslArgs(folder.filePath(QStringLiteral("none.pem")), encryptedKey, QByteArray()), fileFailure},
        {"empty certificate path", SslArgs(QString(), encryptedKey, QByteArray()),
            QStringLiteral("m_sslArgs.sslCertificatePath().isEmpty()")},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        test_support::LogCapture log;
        SslCertificateManager manager(testCase.sslArgs, engine.engine(), nullptr, 100);
        EXPECT_EQ(manager.sslCertificate().certificate(), selfSigned);
        EXPECT_TRUE(log.contains(QtCriticalMsg, testCase.firstLine));
        EXPECT_TRUE(log.contains(QtCriticalMsg,
            QStringLiteral(
                "Cannot create SSL Certificate from file; using self signed SSL Certificate instead.")));
        EXPECT_FALSE(log.contains(QStringLiteral("wrong-password")));
        EXPECT_EQ(manager.findChildren<FileWatcher *>().size(), 2);
    }

    // Nothing was stored anew by the fallbacks.
    EXPECT_EQ(
        QSslCertificate(
            engine.engine()->serverPropertyEngine()->selfSignedSslCertificateOptions().caCertificateInPem(),
            QSsl::Pem),
        selfSigned);
}

TEST(SslCertificateManagerTest, FirstStartMakesTheKeyOffTheMainThreadAndListensOnceItExists)
{
    test_support::TemporaryFolder folder;
    server_core_test::TestEngine engine(folder.filePath(QStringLiteral("storage")));
    const SorbelServerConfig config(HostPort(QStringLiteral("127.0.0.1"), 0), SslArgs(), false,
        folder.filePath(QStringLiteral("storage/attachments")), 1800, 604800);
    SorbelServer server(config, engine.engine());
    SslCertificateManager *manager = server.sslCertificateManager();
    ASSERT_TRUE(manager->isCreatingSelfSigned());
    EXPECT_TRUE(manager->sslCertificate().isNull());
    int changes = 0;
    QObject::connect(manager, &SslCertificateManager::changed, [&changes] { ++changes; });

    // Nothing listens without the certificate; the listener comes with it.
    server.restartTcpUdpListeners();
    EXPECT_EQ(server.tcpListener(), nullptr);
    EXPECT_TRUE(server.listeningHostPort().isNull());

    // The main thread goes on turning while the key is made.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);
    ASSERT_TRUE(
        test_support::runEventLoopUntil([manager] { return !manager->isCreatingSelfSigned(); }, 120000));
    ticker.stop();
    EXPECT_GT(ticks, 3);
    EXPECT_EQ(changes, 1);

    ASSERT_FALSE(manager->sslCertificate().isNull());
    ASSERT_NE(server.tcpListener(), nullptr);
    EXPECT_TRUE(server.tcpListener()->isListening());
    auto client = server_core_test::connectTls(server.listeningHostPort().port());
    ASSERT_TRUE(server_core_test::waitEncrypted(client.get()));
    EXPECT_EQ(client->peerCertificate(), manager->sslCertificate().certificate());
    EXPECT_EQ(QSslCertificate(certificateManagerTestStored(engine).caCertificateInPem(), QSsl::Pem),
        manager->sslCertificate().certificate());
}
