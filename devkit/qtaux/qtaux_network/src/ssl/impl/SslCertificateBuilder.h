#pragma once

#include "ssl/SslCertificate.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace qtaux_network_impl {

// One certificate and its private key in the TLS library's own form, filled once (from PEM
// texts or as a new self-signed pair) and freed with the builder.
class SslCertificateBuilder
{
public:
    // The key algorithms, with the framework's values (QSsl::Rsa, QSsl::Ec).
    enum class KeyAlgorithm {
        Rsa = 1,
        Ec = 3,
    };

    // Whom a self-signed certificate names: its subject's (and issuer's) common name and the
    // names of its subjectAltName.
    struct Names
    {
        QString commonName;
        QList<QString> dnsNames;
        QList<QString> ipAddresses;
    };

    SslCertificateBuilder();
    ~SslCertificateBuilder();
    SslCertificateBuilder(const SslCertificateBuilder &) = delete;
    SslCertificateBuilder &operator=(const SslCertificateBuilder &) = delete;

    // The first certificate of the certificate text and the private key of the key text; false
    // (with *errorText set when the reason is not in the library's error queue) on failure.
    bool loadFromPem(const QByteArray &certificatePem, const QByteArray &privateKeyPem,
        const QByteArray &privateKeyPassword, QString *errorText);
    // A new key and an X.509 version 3 server certificate for it, issued by itself: a random
    // 16-byte serial number, subject = issuer = CN of the common name, subjectAltName with the
    // names, basicConstraints CA:FALSE, keyUsage digitalSignature (and keyEncipherment for RSA),
    // extendedKeyUsage serverAuth; valid from now for 94608000 seconds, signed with SHA-384.
    bool createSelfSigned(KeyAlgorithm keyAlgorithm, const Names &names);

    // The pair in the framework's types; false when the framework cannot read it back.
    bool toSslCertificate(SslCertificate *out) const;

    // Takes the library's pending error lines (one per non-empty line) and empties its queue.
    static QList<QString> takeLibraryErrors();

private:
    X509 *m_certificate = nullptr;
    EVP_PKEY *m_privateKey = nullptr;
};

} // namespace qtaux_network_impl
