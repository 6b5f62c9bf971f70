/*
 * Reads a PEM key through an in-memory BIO and keeps it in a shared pointer for the signers. m_key
 * is replaced only after a successful read, so each failure path leaves the held key alone.
 */
#include "impl/PrivateKey.h"

#include "impl/OpenSslErrorText.h"

#include <QDebug>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <limits>

namespace push_token_provider_impl {

namespace {

// Refuses every pass phrase request instead of prompting on the terminal.
int privateKeyNoPassphrase(char *, int, int, void *)
{
    return 0;
}

} // namespace

PrivateKey::PrivateKey() = default;

bool PrivateKey::loadFromString(const QString &pem)
{
    OpenSslErrorText::clearQueue();
    const std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    if (!bio) {
        qCritical().noquote() << OpenSslErrorText::withQueuedError(
            QStringLiteral("Can't initialize private key BIO."));
        return false;
    }

    const QByteArray bytes = pem.toUtf8();
    // BIO_write takes an int length, so the size is checked before the cast. Empty text skips the
    // write and fails in the PEM reader instead.
    if (bytes.size() > std::numeric_limits<int>::max()
        || (!bytes.isEmpty()
            && BIO_write(bio.get(), bytes.constData(), static_cast<int>(bytes.size())) != bytes.size())) {
        qCritical().noquote() << OpenSslErrorText::withQueuedError(
            QStringLiteral("Can't write private key BIO."));
        return false;
    }

    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio.get(), nullptr, &privateKeyNoPassphrase, nullptr);
    if (!key) {
        qCritical().noquote() << OpenSslErrorText::withQueuedError(
            QStringLiteral("PEM_read_bio_PrivateKey failed."));
        return false;
    }
    // The deleter is passed explicitly, as OpenSSL objects need their own free function. Copies
    // made earlier keep the previous key.
    m_key.reset(key, &EVP_PKEY_free);
    return true;
}

int PrivateKey::primeSize() const
{
    if (!m_key || !EVP_PKEY_is_a(m_key.get(), "EC")) {
        qWarning().noquote() << OpenSslErrorText::withQueuedError(
            QStringLiteral("Key is not an Elliptic Curve key."));
        return 0;
    }
    // Rounds up to whole bytes: 521 bits give 528 / 8 = 66, where plain division would give 65.
    return (EVP_PKEY_get_bits(m_key.get()) + 7) / 8;
}

} // namespace push_token_provider_impl
