#pragma once

#include <QString>

// The TLS files of the listener: the certificate, its private key and the key's password.
// The default record is null: the server then uses its own certificate.
class SslCertificateFiles
{
public:
    SslCertificateFiles() = default;
    SslCertificateFiles(const QString &certificateFilePath, const QString &privateKeyFilePath,
        const QString &privateKeyPassword)
        : m_isNull(false)
        , m_certificateFilePath(certificateFilePath)
        , m_privateKeyFilePath(privateKeyFilePath)
        , m_privateKeyPassword(privateKeyPassword)
    { }

    friend bool operator==(const SslCertificateFiles &, const SslCertificateFiles &) = default;

    bool m_isNull = true;
    QString m_certificateFilePath;
    QString m_privateKeyFilePath;
    QString m_privateKeyPassword;
};
