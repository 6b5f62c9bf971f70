#pragma once

#include <QSslCertificate>
#include <QSslKey>

// A server certificate together with its private key.
class SslCertificate
{
public:
    // The null object: an empty certificate and an empty key.
    SslCertificate();
    SslCertificate(const QSslCertificate &certificate, const QSslKey &privateKey);

    // Shows the certificate's digest and dates and the key's algorithm and length, never the key.
    QString toString() const;

    bool isNull() const { return m_isNull; }
    const QSslCertificate &certificate() const { return m_certificate; }
    const QSslKey &privateKey() const { return m_privateKey; }

private:
    bool m_isNull = true;
    QSslCertificate m_certificate;
    QSslKey m_privateKey;
};
