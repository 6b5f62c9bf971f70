/*
 * Computes HMAC-SHA1 through OpenSSL's EVP_MAC interface and derives keys with PBKDF2. One
 * context, made in the constructor, serves one code after another: start keys it, update feeds it,
 * and finish returns the code and clears the flag behind isStarted. pbkdf2 is static and uses none
 * of this state.
 */
#include "impl/ZipHmacSha1.h"

#include "CZipException.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

namespace zip_archive_impl {

struct ZipHmacSha1::State
{
    // Both calls accept null, so a constructor that raised halfway is cleaned up too.
    ~State()
    {
        EVP_MAC_CTX_free(context);
        EVP_MAC_free(mac);
    }
    EVP_MAC *mac = nullptr;
    EVP_MAC_CTX *context = nullptr;
    bool started = false;
};

ZipHmacSha1::ZipHmacSha1()
    : m_state(std::make_unique<State>())
{
    m_state->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (m_state->mac)
        m_state->context = EVP_MAC_CTX_new(m_state->mac);
    if (!m_state->context)
        CZipException::raise(CZipException::GenericError);
}

ZipHmacSha1::~ZipHmacSha1() = default;

void ZipHmacSha1::start(const quint8 *key, quint32 keyLength)
{
    // OpenSSL wants a writable char pointer here; the length 0 below makes it measure the string
    // itself.
    char digest[] = "SHA1";
    const OSSL_PARAM parameters[]
        = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    // EVP_MAC_init reads a null key as "keep the earlier key", so an empty key needs a non-null
    // pointer with length 0.
    static const quint8 emptyKey[1] = {0};
    if (EVP_MAC_init(m_state->context, keyLength ? key : emptyKey, keyLength, parameters) != 1)
        CZipException::raise(CZipException::GenericError);
    m_state->started = true;
}

void ZipHmacSha1::update(const quint8 *data, quint32 size)
{
    // An empty piece never reaches OpenSSL, so data may be null then.
    if (size > 0 && EVP_MAC_update(m_state->context, data, size) != 1)
        CZipException::raise(CZipException::GenericError);
}

QByteArray ZipHmacSha1::finish()
{
    QByteArray code(DigestLength, Qt::Uninitialized);
    size_t length = 0;
    if (EVP_MAC_final(m_state->context, reinterpret_cast<unsigned char *>(code.data()), &length, DigestLength)
            != 1
        || length != DigestLength)
        CZipException::raise(CZipException::GenericError);
    m_state->started = false;
    return code;
}

bool ZipHmacSha1::isStarted() const
{
    return m_state->started;
}

QByteArray ZipHmacSha1::pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations, int length)
{
    QByteArray derived(length, Qt::Uninitialized);
    // The length need not be a multiple of 20: 66 bytes take three whole blocks and 6 bytes of a
    // fourth.
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
            reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()), iterations,
            EVP_sha1(), length, reinterpret_cast<unsigned char *>(derived.data()))
        != 1)
        CZipException::raise(CZipException::GenericError);
    return derived;
}

} // namespace zip_archive_impl
