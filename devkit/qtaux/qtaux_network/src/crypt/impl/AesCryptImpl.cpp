/*
 * Encrypts and decrypts byte arrays with AES-256-CTR through one reusable EVP context. The
 * constructor binds the cipher once; cipherData then passes a null cipher and sets only key, IV
 * and direction, so no state carries over from one message to the next. The output array is
 * assigned at the very end of cipherData, so a call that fails leaves it as the caller passed it.
 */
#include "crypt/impl/AesCryptImpl.h"

#include <QDebug>

#include <openssl/err.h>
#include <openssl/rand.h>

#include <limits>

#include "crypt/OpenSslDefaultProvider.h"

namespace qtaux_network_impl {

// A context that could not be created stays null; cipherData and setPaddingEnabled test for that
// before use.
AesCryptImpl::AesCryptImpl()
{
    OpenSslDefaultProvider::ensureLoaded();
    m_ctx = EVP_CIPHER_CTX_new();
    if (m_ctx == nullptr) {
        printError("Failed to create cipher context.");
        return;
    }
    // The trailing 0 (decrypt) is provisional, since cipherData sets the direction along with key
    // and IV.
    if (EVP_CipherInit_ex(m_ctx, EVP_aes_256_ctr(), nullptr, nullptr, nullptr, 0) != 1)
        printError("Failed to init cipher context.");
}

AesCryptImpl::~AesCryptImpl()
{
    EVP_CIPHER_CTX_free(m_ctx);
}

void AesCryptImpl::cipherData(
    const QByteArray &input, const QByteArray &key, QByteArray *output, Direction direction)
{
    if (m_ctx == nullptr) {
        qCritical() << "m_ctx == nullptr";
        return;
    }
    // EVP takes the key as a bare pointer and reads 32 bytes from it, so a shorter array must be
    // stopped here.
    if (key.size() != EVP_CIPHER_CTX_get_key_length(m_ctx)) {
        qCritical() << "Invalid crypt key size.";
        return;
    }
    const bool encrypting = direction == Direction::Encrypt;
    const qsizetype inputLength = input.size();
    if (inputLength == 0 || (!encrypting && inputLength < ivLength)) {
        qCritical() << "Insufficient input data";
        return;
    }
    // The library counts in int; the buffer below holds the input, the vector and 32 spare bytes.
    if (inputLength > std::numeric_limits<int>::max() - ivLength - 32) {
        qCritical() << "Input data too large:" << inputLength;
        return;
    }

    QByteArray buffer(inputLength + ivLength + 32, '\0');
    auto *bufferData = reinterpret_cast<unsigned char *>(buffer.data());
    const auto *inputData = reinterpret_cast<const unsigned char *>(input.constData());

    const unsigned char *iv = nullptr;
    const unsigned char *data = nullptr;
    int dataLength = 0;
    unsigned char *target = nullptr;
    if (encrypting) {
        // The IV is generated in place at the front of the buffer, and the ciphertext is written
        // right behind it. It must be new for each message: counter mode with a repeated key and
        // IV repeats its key stream.
        if (RAND_bytes(bufferData, ivLength) != 1) {
            printError("Failed to generate IV");
            return;
        }
        iv = bufferData;
        data = inputData;
        dataLength = int(inputLength);
        target = bufferData + ivLength;
    } else {
        iv = inputData;
        data = inputData + ivLength;
        dataLength = int(inputLength - ivLength);
        target = bufferData;
    }

    if (EVP_CipherInit_ex(m_ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
            iv, encrypting ? 1 : 0)
        != 1) {
        printError("Failed to init context with key and IV.");
        return;
    }
    int processedLength = 0;
    if (EVP_CipherUpdate(m_ctx, target, &processedLength, data, dataLength) != 1) {
        printError("Failed to process data.");
        return;
    }
    int finalLength = 0;
    if (EVP_CipherFinal_ex(m_ctx, target + processedLength, &finalLength) != 1) {
        printError("Failed to pad data.");
        return;
    }
    // Cuts off the spare bytes: 100 plain bytes allocate 148 and leave 16 + 100 + 0 = 116. Opening
    // those 116 gives 100 again.
    buffer.truncate((encrypting ? ivLength : 0) + processedLength + finalLength);
    *output = buffer;
}

bool AesCryptImpl::setPaddingEnabled(bool enabled)
{
    if (m_ctx == nullptr) {
        qCritical() << "m_ctx == nullptr";
        return false;
    }
    if (EVP_CIPHER_CTX_set_padding(m_ctx, enabled ? 1 : 0) != 1) {
        printError("Failed to set padding mode.");
        return false;
    }
    return true;
}

QByteArray AesCryptImpl::generateCryptKey()
{
    QByteArray key(EVP_CIPHER_get_key_length(EVP_aes_256_ctr()), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), int(key.size())) != 1) {
        printError("Failed to generate crypt key.");
        return QByteArray();
    }
    return key;
}

void AesCryptImpl::printError(const char *text)
{
    // Takes the oldest entry off this thread's error queue; a code without a known reason prints
    // an empty text.
    const unsigned long code = ERR_get_error();
    const char *reason = ERR_reason_error_string(code);
    qCritical("%s: %s (0x%08lx)", text, reason != nullptr ? reason : "", code);
}

} // namespace qtaux_network_impl
