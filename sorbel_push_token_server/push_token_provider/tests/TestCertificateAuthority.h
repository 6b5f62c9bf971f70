#pragma once

#include <QString>

#include <memory>

namespace test_support {
class TemporaryFolder;
}

// A throwaway certificate authority made with the openssl tool for one test process, with a
// server certificate for 127.0.0.1 that it signed and a self-signed one that it did not.
class TestCertificateAuthority
{
public:
    // Made on first use; a failure fails the calling test and gives empty paths.
    static const TestCertificateAuthority &instance();

    QString caCertificatePath() const { return m_caCertificatePath; }
    QString serverCertificatePath() const { return m_serverCertificatePath; }
    QString serverKeyPath() const { return m_serverKeyPath; }
    QString untrustedCertificatePath() const { return m_untrustedCertificatePath; }
    QString untrustedKeyPath() const { return m_untrustedKeyPath; }

    // Adds the CA to the default TLS configuration of this process, as the server adds its extra
    // certificate authorities.
    void trustInDefaultConfiguration() const;

private:
    TestCertificateAuthority();
    bool create();

    std::shared_ptr<test_support::TemporaryFolder> m_folder;
    QString m_caCertificatePath;
    QString m_serverCertificatePath;
    QString m_serverKeyPath;
    QString m_untrustedCertificatePath;
    QString m_untrustedKeyPath;
};
