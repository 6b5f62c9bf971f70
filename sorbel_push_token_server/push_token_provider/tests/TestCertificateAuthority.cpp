/*
 * Builds a small certificate hierarchy by running openssl commands in a temporary folder. The
 * single instance does this in its constructor, and tests then read the file paths or call
 * trustInDefaultConfiguration() to make this process accept the signed server certificate. If a
 * step fails, all the paths are emptied.
 */
#include "TestCertificateAuthority.h"

#include "OpenSslCommandLine.h"

#include "test_support/TemporaryFolder.h"

#include <QSslCertificate>
#include <QSslConfiguration>

#include <gtest/gtest.h>

const TestCertificateAuthority &TestCertificateAuthority::instance()
{
    static const TestCertificateAuthority authority;
    return authority;
}

TestCertificateAuthority::TestCertificateAuthority()
    : m_folder(std::make_shared<test_support::TemporaryFolder>())
{
    // create() sets the paths before any command has run, so after a failure they could name files
    // that do not exist.
    if (!create()) {
        m_caCertificatePath.clear();
        m_serverCertificatePath.clear();
        m_serverKeyPath.clear();
        m_untrustedCertificatePath.clear();
        m_untrustedKeyPath.clear();
    }
}

bool TestCertificateAuthority::create()
{
    const QString caKey = m_folder->filePath(QStringLiteral("ca.key"));
    m_caCertificatePath = m_folder->filePath(QStringLiteral("ca.pem"));
    m_serverKeyPath = m_folder->filePath(QStringLiteral("server.key"));
    m_serverCertificatePath = m_folder->filePath(QStringLiteral("server.pem"));
    const QString serverRequest = m_folder->filePath(QStringLiteral("server.csr"));
    // Clients match an IP address against subjectAltName, so the address has to be there and not
    // just in the subject.
    const QString extensions = m_folder->writeFile(QStringLiteral("server.ext"),
        "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    m_untrustedKeyPath = m_folder->filePath(QStringLiteral("untrusted.key"));
    m_untrustedCertificatePath = m_folder->filePath(QStringLiteral("untrusted.pem"));

    // The -nodes option leaves the private keys unencrypted, so that nothing asks for a
    // passphrase.
    const QStringList newEcKey {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"};
    // The order matters: the third command signs the request of the second with the key and
    // certificate of the first. The fourth certificate carries the same address as the server's,
    // so a client that rejects it does so for lack of trust and not for a wrong name.
    const QList<QStringList> commands = {
        QStringList {"req", "-x509"} + newEcKey
            + QStringList {"-keyout", caKey, "-out", m_caCertificatePath, "-days", "2", "-subj",
                "/CN=Sorbel Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                "keyUsage=critical,keyCertSign,cRLSign"},
        QStringList {"req", "-new"} + newEcKey
            + QStringList {"-keyout", m_serverKeyPath, "-out", serverRequest, "-subj", "/CN=127.0.0.1"},
        QStringList {"x509", "-req", "-in", serverRequest, "-CA", m_caCertificatePath, "-CAkey", caKey,
            "-CAcreateserial", "-days", "2", "-extfile", extensions, "-out", m_serverCertificatePath},
        QStringList {"req", "-x509"} + newEcKey
            + QStringList {"-keyout", m_untrustedKeyPath, "-out", m_untrustedCertificatePath, "-days", "2",
                "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
    };
    for (const QStringList &arguments : commands) {
        QString errors;
        if (!OpenSslCommandLine::run(arguments, QByteArray(), nullptr, &errors)) {
            ADD_FAILURE() << "openssl " << arguments.first().toStdString()
                          << " failed: " << errors.toStdString();
            return false;
        }
    }
    return true;
}

// ASSERT_EQ returns from the function on failure, which requires it to return void.
void TestCertificateAuthority::trustInDefaultConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(m_caCertificatePath);
    ASSERT_EQ(certificates.size(), 1);
    // Repeated calls from several tests must not add the certificate again.
    if (configuration.caCertificates().contains(certificates.first()))
        return;
    configuration.addCaCertificates(certificates);
    // The configuration above is a copy, so nothing changes until it is set here. Sockets that
    // already exist keep their old one.
    QSslConfiguration::setDefaultConfiguration(configuration);
}
