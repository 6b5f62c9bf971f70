#pragma once

#include <QString>
#include <QTemporaryDir>

namespace email_kit_test {

// Throwaway TLS material made with the openssl command on first use and kept for the test
// process: a test CA, a server certificate it signed for 127.0.0.1 and localhost, and a
// self-signed certificate for the same names that nothing trusts.
class TestCertificates
{
public:
    static const TestCertificates &instance();

    // False when openssl failed; errorText says why.
    bool isValid() const { return m_isValid; }
    const QString &errorText() const { return m_errorText; }

    QString caCertificatePath() const;
    QString serverCertificatePath() const;
    QString serverKeyPath() const;
    QString untrustedCertificatePath() const;
    QString untrustedKeyPath() const;

    // Adds the test CA to the framework's default TLS configuration, once per process, as the
    // server adds its extra CA files. False when the material is missing.
    static bool trustTestCa();

private:
    TestCertificates();
    bool runOpenSsl(const QStringList &arguments);

    QTemporaryDir m_folder;
    bool m_isValid = false;
    QString m_errorText;
};

} // namespace email_kit_test
