#pragma once

#include <QByteArray>

#include <memory>

namespace qtaux_network_impl {
class AesCryptImpl;
}

// AES-256 in counter mode with 32-byte keys. A sealed block is a fresh random 16-byte
// initialisation vector followed by the ciphertext, so it is 16 bytes longer than the plain
// data. Every failure is logged at Critical and gives an empty result; the object stays
// usable. One object serves one thread at a time (its cipher context is re-initialised on
// every call) and is neither copied nor shared.
class AesCrypt
{
public:
    AesCrypt();
    ~AesCrypt();
    AesCrypt(const AesCrypt &) = delete;
    AesCrypt &operator=(const AesCrypt &) = delete;

    // The sealed block of the data; empty on failure (also for empty data).
    QByteArray encrypt(const QByteArray &plainData, const QByteArray &key);
    // The plain data of a sealed block; empty on failure. A block of exactly 16 bytes opens
    // to empty data without an error. Counter mode has no integrity check: another key
    // gives other bytes of the same length.
    QByteArray decrypt(const QByteArray &sealedData, const QByteArray &key);

    // Passes the padding switch to the cipher context; counter mode output does not change.
    bool setPaddingEnabled(bool enabled);

    // 32 random bytes from OpenSSL's generator; empty on failure. Safe on any thread.
    static QByteArray generateCryptKey();

private:
    std::unique_ptr<qtaux_network_impl::AesCryptImpl> m_impl;
};
