/*
 * Runs AES in counter mode through OpenSSL: the constructor loads the key, encryptBlock turns a
 * counter block into 16 keystream bytes, and process XORs these onto the buffer. Counter,
 * keystream and position persist in the object, so data may come in pieces of any size, but in
 * order.
 */
#include "impl/ZipAesContext.h"

#include "CZipException.h"

#include <openssl/evp.h>

namespace zip_archive_impl {

struct ZipAesContext::Cipher
{
    // Also runs when the constructor raises, as m_cipher is already built by then; freeing a null
    // context does nothing.
    ~Cipher() { EVP_CIPHER_CTX_free(context); }
    EVP_CIPHER_CTX *context = nullptr;
};

ZipAesContext::ZipAesContext(const quint8 *key, quint32 keyLength)
    : m_cipher(std::make_unique<Cipher>())
{
    const EVP_CIPHER *cipher = nullptr;
    switch (keyLength) {
    case 16:
        cipher = EVP_aes_128_ecb();
        break;
    case 24:
        cipher = EVP_aes_192_ecb();
        break;
    case 32:
        cipher = EVP_aes_256_ecb();
        break;
    default:
        CZipException::raise(CZipException::GenericError);
    }
    m_cipher->context = EVP_CIPHER_CTX_new();
    if (!m_cipher->context || EVP_EncryptInit_ex(m_cipher->context, cipher, nullptr, key, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(m_cipher->context, 0) != 1)
        CZipException::raise(CZipException::GenericError);
}

ZipAesContext::~ZipAesContext() = default;

void ZipAesContext::encryptBlock(const quint8 in[16], quint8 out[16])
{
    int length = 0;
    if (EVP_EncryptUpdate(m_cipher->context, out, &length, in, 16) != 1 || length != 16)
        CZipException::raise(CZipException::GenericError);
}

void ZipAesContext::process(quint8 *buffer, quint32 size)
{
    for (quint32 i = 0; i < size; ++i) {
        // 16 means the keystream block is used up; it is also the starting value, so the first
        // byte makes a block.
        if (m_position == 16) {
            for (int j = 0; j < 8; ++j) {
                // A byte that wraps to 0 carries into the next one: FF 00 becomes 00 01.
                if (++m_counter[j] != 0)
                    break;
            }
            encryptBlock(m_counter, m_keystream);
            m_position = 0;
        }
        buffer[i] ^= m_keystream[m_position++];
    }
}

} // namespace zip_archive_impl
