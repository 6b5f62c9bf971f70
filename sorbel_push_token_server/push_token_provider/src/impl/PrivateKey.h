#pragma once

#include <QString>

#include <memory>

#include <openssl/types.h>

namespace push_token_provider_impl {

// A private key for signing. Copies share the one OpenSSL key, which is freed when the last
// holder lets it go. A default PrivateKey holds no key. The key material is never printed or
// logged.
class PrivateKey
{
public:
    PrivateKey();

    // Reads an unencrypted PEM private key (PKCS #8, or the traditional RSA and EC forms); no
    // pass phrase is asked for, so an encrypted key fails. False, with the reason logged at
    // Critical, when no key could be read; the key held before stays.
    bool loadFromString(const QString &pem);

    // The byte length of an elliptic-curve key's components (32 for P-256, 48 for P-384,
    // 66 for P-521); 0 with a Warning for any other key or no key.
    int primeSize() const;

    bool isNull() const { return !m_key; }
    // The OpenSSL key, null without a key; owned by this holder and its copies.
    EVP_PKEY *key() const { return m_key.get(); }

private:
    std::shared_ptr<EVP_PKEY> m_key;
};

} // namespace push_token_provider_impl
