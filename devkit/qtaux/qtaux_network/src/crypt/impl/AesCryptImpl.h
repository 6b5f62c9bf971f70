#pragma once

#include <QByteArray>

#include <openssl/evp.h>

namespace qtaux_network_impl {

// The OpenSSL side of AesCrypt: one EVP cipher context, initialised once with the cipher and
// again with key, initialisation vector and direction on every call.
class AesCryptImpl
{
public:
    enum class Direction { Decrypt = 0, Encrypt = 1 };

    static constexpr int ivLength = 16;

    AesCryptImpl();
    ~AesCryptImpl();
    AesCryptImpl(const AesCryptImpl &) = delete;
    AesCryptImpl &operator=(const AesCryptImpl &) = delete;

    // Writes the result into output (left empty on any failure).
    void cipherData(const QByteArray &input, const QByteArray &key, QByteArray *output, Direction direction);
    bool setPaddingEnabled(bool enabled);

    static QByteArray generateCryptKey();

private:
    // Logs the text with the TLS library's pending error: "text: reason (0x%08lx)".
    static void printError(const char *text);

    EVP_CIPHER_CTX *m_ctx = nullptr;
};

} // namespace qtaux_network_impl
