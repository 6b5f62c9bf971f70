#pragma once

#include <QByteArray>

#include <openssl/types.h>

#include "impl/PrivateKey.h"

namespace push_token_provider_impl {

// Signs data with a private key and one digest through OpenSSL's EVP interface.
class SigningAlgorithm
{
public:
    // 1 selects SHA-384, 2 SHA-512, 0 and any other value SHA-256.
    explicit SigningAlgorithm(int digestIndex);
    virtual ~SigningAlgorithm();

    SigningAlgorithm(const SigningAlgorithm &) = delete;
    SigningAlgorithm &operator=(const SigningAlgorithm &) = delete;

    void setPrivateKey(const PrivateKey &privateKey) { m_privateKey = privateKey; }
    const PrivateKey &privateKey() const { return m_privateKey; }

    // The signature in the algorithm's JWS form; empty (with a Warning) on failure.
    virtual QByteArray sign(const QByteArray &data) const = 0;

protected:
    // The signature as OpenSSL's digest signing produces it; empty on failure.
    QByteArray signWithDigest(const QByteArray &data) const;

private:
    const EVP_MD *m_messageDigest = nullptr;
    PrivateKey m_privateKey;
};

} // namespace push_token_provider_impl
