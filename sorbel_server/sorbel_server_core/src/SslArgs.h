#pragma once

#include <QByteArray>
#include <QString>

// The TLS files that the administrator configured for the listener: the certificate, its
// private key and the key's password. The null record (no certificate configured) makes the
// server use its own self-signed certificate.
class SslArgs
{
public:
    // The null record: three empty values.
    SslArgs() = default;
    SslArgs(const QString &sslCertificatePath, const QString &sslPrivateKeyPath,
        const QByteArray &sslPrivateKeyPassword);

    // The print shows the two paths and only the length of the password.
    QString toString() const;

    bool isNull() const { return m_isNull; }
    const QString &sslCertificatePath() const { return m_sslCertificatePath; }
    const QString &sslPrivateKeyPath() const { return m_sslPrivateKeyPath; }
    const QByteArray &sslPrivateKeyPassword() const { return m_sslPrivateKeyPassword; }

    friend bool operator==(const SslArgs &, const SslArgs &) = default;

private:
    bool m_isNull = true;
    QString m_sslCertificatePath;
    QString m_sslPrivateKeyPath;
    QByteArray m_sslPrivateKeyPassword;
};
