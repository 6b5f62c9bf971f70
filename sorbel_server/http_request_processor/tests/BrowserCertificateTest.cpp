// Firefox keeps every certificate it has seen in its profile and refuses a certificate whose
// issuer and serial number it has seen on another one: two installations of the server must
// not look alike to it.

#include "TlsRealPeerServer.h"
#include "support/BrowserPage.h"

#include "ssl/SslCertificateFactory.h"
#include "test_support/TemporaryFolder.h"

#include <QFile>
#include <QSslKey>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Writes a new self-signed certificate as one fresh installation makes it; the files' record.
SslArgs freshInstallationCertificate(const QString &folder)
{
    QList<QString> errors;
    const SslCertificate made = SslCertificateFactory::createSelfSigned(&errors, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(made.isNull()) << QStringList(errors).join(QStringLiteral("; ")).toStdString();
    const QString certificatePath = folder + QStringLiteral("/certificate.pem");
    const QString keyPath = folder + QStringLiteral("/key.pem");
    QFile certificateFile(certificatePath);
    QFile keyFile(keyPath);
    EXPECT_TRUE(
        certificateFile.open(QIODevice::WriteOnly) && certificateFile.write(made.certificate().toPem()) > 0);
    EXPECT_TRUE(keyFile.open(QIODevice::WriteOnly) && keyFile.write(made.privateKey().toPem()) > 0);
    return SslArgs(certificatePath, keyPath, QByteArray());
}

} // namespace

TEST(BrowserCertificateTest, FirefoxAcceptsTheCertificatesOfTwoFreshInstallationsInOneProfile)
{
    test_support::TemporaryFolder folder;
    const std::unique_ptr<browser_test::BrowserPage> page
        = browser_test::BrowserPage::create(QStringLiteral("firefox"));
    ASSERT_TRUE(page->start(folder.filePath(QStringLiteral("firefox-profile"))));
    for (const QString &installation : {QStringLiteral("first"), QStringLiteral("second")}) {
        SCOPED_TRACE(installation.toStdString());
        const QString installationFolder = folder.filePath(installation);
        ASSERT_TRUE(QDir().mkpath(installationFolder));
        tls_real_peer::TlsRealPeerServer server(
            installationFolder, freshInstallationCertificate(installationFolder));
        ASSERT_TRUE(page->navigate(QStringLiteral("https://127.0.0.1:%1/").arg(server.port())));
        EXPECT_TRUE(page->waitUntil(QStringLiteral("document.getElementById('login-view') !== null")))
            << "the page did not load: "
            << page->evaluate(QStringLiteral("document.documentURI + ' ' + document.title"))
                   .toString()
                   .toStdString();
    }
}
