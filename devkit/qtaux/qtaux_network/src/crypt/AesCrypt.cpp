/*
 * Forwards encryption, decryption, the padding setting and key generation to AesCryptImpl; encrypt
 * and decrypt differ only in the direction they pass.
 */
#include "crypt/AesCrypt.h"

#include "crypt/impl/AesCryptImpl.h"

AesCrypt::AesCrypt()
    : m_impl(std::make_unique<qtaux_network_impl::AesCryptImpl>())
{ }

// Defaulted here, where the include makes AesCryptImpl a complete type, which unique_ptr needs in
// order to delete it.
AesCrypt::~AesCrypt() = default;

QByteArray AesCrypt::encrypt(const QByteArray &plainData, const QByteArray &key)
{
    QByteArray output;
    m_impl->cipherData(plainData, key, &output, qtaux_network_impl::AesCryptImpl::Direction::Encrypt);
    return output;
}

QByteArray AesCrypt::decrypt(const QByteArray &sealedData, const QByteArray &key)
{
    QByteArray output;
    m_impl->cipherData(sealedData, key, &output, qtaux_network_impl::AesCryptImpl::Direction::Decrypt);
    return output;
}

bool AesCrypt::setPaddingEnabled(bool enabled)
{
    return m_impl->setPaddingEnabled(enabled);
}

QByteArray AesCrypt::generateCryptKey()
{
    return qtaux_network_impl::AesCryptImpl::generateCryptKey();
}
