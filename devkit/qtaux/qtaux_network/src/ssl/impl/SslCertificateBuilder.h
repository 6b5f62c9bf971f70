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

    SslCertificateBuilder();
    ~SslCertificateBuilder();
    SslCertificateBuilder(const SslCertificateBuilder &) = delete;
    SslCertificateBuilder &operator=(const SslCertificateBuilder &) = delete;

    // The first certificate of the certificate text and the private key of the key text; false
    // (with *errorText set when the reason is not in the library's error queue) on failure.
    bool loadFromPem(const QByteArray &certificatePem, const QByteArray &privateKeyPem,
        const QByteArray &privateKeyPassword, QString *errorText);
    bool createSelfSigned(KeyAlgorithm keyAlgorithm);

    // The pair in the framework's types; false when the framework cannot read it back.
    bool toSslCertificate(SslCertificate *out) const;

    // Takes the library's pending error lines (one per non-empty line) and empties its queue.
    static QList<QString> takeLibraryErrors();

private:
    X509 *m_certificate = nullptr;
    EVP_PKEY *m_privateKey = nullptr;
};

} // namespace qtaux_network_impl
