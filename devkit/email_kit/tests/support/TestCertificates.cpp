/*
 * Creates the tests' certificates by running the openssl command in a temporary folder. The
 * constructor, reached through instance(), does all the work and leaves either m_isValid set or
 * the reason in m_errorText. The path methods fix the file names that the openssl commands write
 * and callers later read. trustTestCa() builds on the same instance and puts its CA into Qt's
 * default TLS configuration.
 */
#include "support/TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace email_kit_test {

// The local static is built on the first call, so a process that never asks for certificates does
// not run openssl.
const TestCertificates &TestCertificates::instance()
{
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates()
{
    if (!m_folder.isValid()) {
        m_errorText = QStringLiteral("no temporary folder");
        return;
    }
    const QString ecKey = QStringLiteral("ec");
    const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
    // The names a client checks the host against. The signed certificate takes them from a file
    // through -extfile, the self-signed one directly through -addext.
    const QString names = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");
    QFile extensions(m_folder.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly) || extensions.write(names.toUtf8() + '\n') < 0) {
        m_errorText = QStringLiteral("cannot write server.ext");
        return;
    }
    // Closing writes out the buffered text, which openssl reads from the file below.
    extensions.close();
    // Order matters: the third command signs the second one's request with the first one's key.
    // The chain stops at the first failure, so m_errorText describes that command. The last
    // certificate is signed with its own key, so trusting the test CA does not make it pass.
    m_isValid
        = runOpenSsl({"req", "-x509", "-newkey", ecKey, "-pkeyopt", curve, "-nodes", "-days", "3", "-subj",
              "/CN=Email Kit Test CA", "-keyout", m_folder.filePath("ca.key"), "-out", caCertificatePath()})
        && runOpenSsl({"req", "-newkey", ecKey, "-pkeyopt", curve, "-nodes", "-subj", "/CN=127.0.0.1",
            "-keyout", serverKeyPath(), "-out", m_folder.filePath("server.csr")})
        && runOpenSsl({"x509", "-req", "-in", m_folder.filePath("server.csr"), "-CA", caCertificatePath(),
            "-CAkey", m_folder.filePath("ca.key"), "-CAcreateserial", "-days", "3", "-extfile",
            extensions.fileName(), "-out", serverCertificatePath()})
        && runOpenSsl({"req", "-x509", "-newkey", ecKey, "-pkeyopt", curve, "-nodes", "-days", "3", "-subj",
            "/CN=127.0.0.1", "-addext", names, "-keyout", untrustedKeyPath(), "-out",
            untrustedCertificatePath()});
}

bool TestCertificates::runOpenSsl(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() is also false when openssl could not be started; errorString() then gives
    // the cause. Merged channels put openssl's own error output into the message.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_errorText = QStringLiteral("openssl %1 failed: %2 %3")
                          .arg(arguments.join(QLatin1Char(' ')), process.errorString(),
                              QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

QString TestCertificates::caCertificatePath() const
{
    return m_folder.filePath(QStringLiteral("ca.pem"));
}

QString TestCertificates::serverCertificatePath() const
{
    return m_folder.filePath(QStringLiteral("server.pem"));
}

QString TestCertificates::serverKeyPath() const
{
    return m_folder.filePath(QStringLiteral("server.key"));
}

QString TestCertificates::untrustedCertificatePath() const
{
    return m_folder.filePath(QStringLiteral("untrusted.pem"));
}

QString TestCertificates::untrustedKeyPath() const
{
    return m_folder.filePath(QStringLiteral("untrusted.key"));
}

bool TestCertificates::trustTestCa()
{
    // The initialiser runs once and its result is kept, so a failure is also final for the
    // process.
    static const bool isTrusted = [] {
        const TestCertificates &certificates = instance();
        if (!certificates.isValid()) {
            return false;
        }
        const QList<QSslCertificate> ca = QSslCertificate::fromPath(certificates.caCertificatePath());
        if (ca.isEmpty()) {
            return false;
        }
        // The default is copied, extended and set again, which keeps its existing CAs. Connections
        // already set up keep their old configuration, so this must come before the client's
        // socket is made.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(ca);
        QSslConfiguration::setDefaultConfiguration(configuration);
        return true;
    }();
    return isTrusted;
}

} // namespace email_kit_test
