/*
 * Signs in two steps: the inherited signWithDigest() yields a DER structure of varying length, and
 * unpack() rewrites its two numbers as the fixed-length pair that JWS requires.
 */
#include "impl/ECDSA.h"

#include "impl/OpenSslErrorText.h"

#include <QDebug>

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <memory>

namespace push_token_provider_impl {

ECDSA::ECDSA(int digestIndex)
    : SigningAlgorithm(digestIndex)
{ }

QByteArray ECDSA::sign(const QByteArray &data) const
{
    const QByteArray der = signWithDigest(data);
    if (der.isEmpty())
        return QByteArray();
    return unpack(der);
}

QByteArray ECDSA::unpack(const QByteArray &der) const
{
    OpenSslErrorText::clearQueue();
    // d2i_ECDSA_SIG advances the pointer it is given, so it works on a local copy.
    const auto *input = reinterpret_cast<const unsigned char *>(der.constData());
    const std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> signature(
        d2i_ECDSA_SIG(nullptr, &input, static_cast<long>(der.size())), &ECDSA_SIG_free);
    // r and s still belong to the signature object and are valid only while it lives.
    const BIGNUM *r = signature ? ECDSA_SIG_get0_r(signature.get()) : nullptr;
    const BIGNUM *s = signature ? ECDSA_SIG_get0_s(signature.get()) : nullptr;
    if (!r || !s) {
        qWarning().noquote() << OpenSslErrorText::withQueuedError(
            QStringLiteral("Can't unpack DER-encoded signature."));
        return QByteArray();
    }

    const int primeSize = privateKey().primeSize();
    // Bits are rounded up to whole bytes: an r of 250 bits needs (250 + 7) / 8 = 32.
    const int rSize = (BN_num_bits(r) + 7) / 8;
    const int sSize = (BN_num_bits(s) + 7) / 8;
    // Guards the padded writes below. Without an elliptic-curve key primeSize is 0, and no nonzero
    // r or s fits.
    if (primeSize < rSize || primeSize < sSize) {
        qWarning().noquote() << OpenSslErrorText::withQueuedError(QStringLiteral(
            "Signature param sizes are inconsistent with the field prime size (p: %1, r: %2, s: %3).")
                                                                      .arg(primeSize)
                                                                      .arg(rSize)
                                                                      .arg(sSize));
        return QByteArray();
    }

    QByteArray result(2 * primeSize, '\0');
    auto *bytes = reinterpret_cast<unsigned char *>(result.data());
    // For P-256 the result has 64 bytes, r in 0 to 31 and s in 32 to 63; a 31-byte r gets one
    // leading zero.
    BN_bn2binpad(r, bytes, primeSize);
    BN_bn2binpad(s, bytes + primeSize, primeSize);
    return result;
}

} // namespace push_token_provider_impl
