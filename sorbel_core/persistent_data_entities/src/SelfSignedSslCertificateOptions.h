#pragma once

#include <QByteArray>
#include <QString>

// The self-signed certificate that the server made for itself and its private key, both in PEM.
class SelfSignedSslCertificateOptions
{
public:
    // The null object: no certificate.
    SelfSignedSslCertificateOptions();
    SelfSignedSslCertificateOptions(const QByteArray &caCertificateInPem, const QByteArray &privateKeyInPem);

    // Empty bytes give the null object silently; unreadable bytes are logged and give it too.
    static SelfSignedSslCertificateOptions fromByteArray(const QByteArray &data);
    // Empty for the null object, else two ByteArrays.
    QByteArray toByteArray() const;

    // The log text; it shows only the sizes of the two PEM blocks.
    QString toString() const;

    bool isNull() const { return m_isNull; }
    const QByteArray &caCertificateInPem() const { return m_caCertificateInPem; }
    const QByteArray &privateKeyInPem() const { return m_privateKeyInPem; }

    friend bool operator==(const SelfSignedSslCertificateOptions &, const SelfSignedSslCertificateOptions &)
        = default;

private:
    bool m_isNull = true;
    QByteArray m_caCertificateInPem;
    QByteArray m_privateKeyInPem;
};
