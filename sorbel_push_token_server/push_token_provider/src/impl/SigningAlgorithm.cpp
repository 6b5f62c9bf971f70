/*
 * Picks the digest once, at construction, and performs the OpenSSL signing that the RSA and ECDSA
 * classes share. setPrivateKey() must come before sign(), whose overrides call signWithDigest()
 * and, where needed, convert its result. Each signature uses a fresh context, so no signing state
 * is carried over between calls.
 */
#include "impl/SigningAlgorithm.h"

#include "impl/OpenSslErrorText.h"

#include <QDebug>

#include <openssl/evp.h>

#include <memory>

namespace push_token_provider_impl {

SigningAlgorithm::SigningAlgorithm(int digestIndex)
{
    switch (digestIndex) {
    case 1:
        // OpenSSL owns these digest objects; they are not freed here.
        m_messageDigest = EVP_sha384();
        break;
    case 2:
        m_messageDigest = EVP_sha512();
        break;
    default:
        m_messageDigest = EVP_sha256();
        break;
    }
}

SigningAlgorithm::~SigningAlgorithm() = default;

QByteArray SigningAlgorithm::signWithDigest(const QByteArray &data) const
{
    // Drops errors left by earlier calls on this thread, so that a warning below names its own
    // cause.
    OpenSslErrorText::clearQueue();
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context) {
        qWarning().noquote() << OpenSslErrorText::withQueuedError(QStringLiteral("Can't create context."));
        return QByteArray();
    }
    if (EVP_DigestInit_ex(context.get(), m_messageDigest, nullptr) != 1) {
        qWarning().noquote() << OpenSslErrorText::withQueuedError(
            QStringLiteral("Can't initialize context."));
        return QByteArray();
    }
    if (EVP_DigestSignInit(context.get(), nullptr, m_messageDigest, nullptr, m_privateKey.key()) != 1) {
        qWarning().noquote() << OpenSslErrorText::withQueuedError(QStringLiteral("Can't init sign context."));
        return QByteArray();
    }
    size_t length = 0;
    // With a null buffer the final call only reports the largest possible length and leaves the
    // context usable for the real one.
    if (EVP_DigestSignUpdate(context.get(), data.constData(), static_cast<size_t>(data.size())) != 1
        || EVP_DigestSignFinal(context.get(), nullptr, &length) != 1) {
        qWarning().noquote() << OpenSslErrorText::withQueuedError(QStringLiteral("Can't sign data."));
        return QByteArray();
    }
    if (length == 0)
        return QByteArray();

    QByteArray signature(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (EVP_DigestSignFinal(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length)
        != 1) {
        qWarning().noquote() << OpenSslErrorText::withQueuedError(QStringLiteral("Can't sign data."));
        return QByteArray();
    }
    // The second call sets the actual length, which may be smaller: a P-256 signature in DER takes
    // at most 72 bytes but often 70 or 71. The unwritten tail must go.
    signature.truncate(static_cast<qsizetype>(length));
    return signature;
}

} // namespace push_token_provider_impl
