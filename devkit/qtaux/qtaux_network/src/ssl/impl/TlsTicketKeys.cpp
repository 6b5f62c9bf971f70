/*
 * Chooses and replaces the keys for session tickets, and prepares OpenSSL's cipher and MAC
 * contexts with them. There is no timer: each call of onTicketKey first rotates if the interval
 * has passed, then picks a key by direction and name. The mutex guards the two keys, the start
 * time and the counter.
 */
#include "ssl/impl/TlsTicketKeys.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <algorithm>

namespace qtaux_network_impl {

TlsTicketKeys::TlsTicketKeys(std::chrono::milliseconds rotationInterval, Clock clock)
    : m_rotationInterval(rotationInterval)
    , m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
    m_current.isValid = makeKey(&m_current);
    m_currentSince = m_clock();
}

int TlsTicketKeys::rotationCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_rotationCount;
}

bool TlsTicketKeys::makeKey(Key *key) const
{
    // The name travels in the ticket for all to see; the two secrets come from OpenSSL's separate
    // private generator.
    return RAND_bytes(key->name.data(), int(key->name.size())) == 1
        && RAND_priv_bytes(key->aesKey.data(), int(key->aesKey.size())) == 1
        && RAND_priv_bytes(key->hmacKey.data(), int(key->hmacKey.size())) == 1;
}

void TlsTicketKeys::rotateIfDue()
{
    const auto now = m_clock();
    if (now - m_currentSince < m_rotationInterval) {
        return;
    }
    // After two intervals without a handshake the old key has expired as well.
    const bool previousExpired = now - m_currentSince >= 2 * m_rotationInterval;
    // The new key is made aside, so when the random source fails the old keys and start time stay
    // and the next call tries again.
    Key next;
    next.isValid = makeKey(&next);
    if (!next.isValid) {
        return;
    }
    // With an interval of 60 minutes, a call at minute 90 keeps the old key as the previous one,
    // while a call at minute 120 or later drops it.
    m_previous = previousExpired ? Key() : m_current;
    m_current = next;
    m_currentSince = now;
    ++m_rotationCount;
}

bool TlsTicketKeys::setUp(
    const Key &key, unsigned char iv[16], EVP_CIPHER_CTX *cipher, EVP_MAC_CTX *mac, int sealing)
{
    // OSSL_PARAM takes non-const pointers, hence the casts; the length 0 lets OpenSSL measure the
    // digest name itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(
            OSSL_MAC_PARAM_KEY, const_cast<unsigned char *>(key.hmacKey.data()), key.hmacKey.size()),
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char *>("SHA256"), 0),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_MAC_CTX_set_params(mac, params) != 1) {
        return false;
    }
    if (sealing) {
        return EVP_EncryptInit_ex(cipher, EVP_aes_256_cbc(), nullptr, key.aesKey.data(), iv) == 1;
    }
    return EVP_DecryptInit_ex(cipher, EVP_aes_256_cbc(), nullptr, key.aesKey.data(), iv) == 1;
}

int TlsTicketKeys::onTicketKey(
    unsigned char keyName[16], unsigned char iv[16], EVP_CIPHER_CTX *cipher, EVP_MAC_CTX *mac, int sealing)
{
    // A copy, so that the cipher set-up can run without the lock while another thread rotates the
    // keys.
    Key key;
    int result = 1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        rotateIfDue();
        if (sealing) {
            key = m_current;
        } else if (m_current.isValid && std::equal(m_current.name.begin(), m_current.name.end(), keyName)) {
            // An opened ticket must use the key whose name it carries; isValid is tested first so
            // that an empty slot matches no name.
            key = m_current;
        } else if (m_previous.isValid
            && std::equal(m_previous.name.begin(), m_previous.name.end(), keyName)) {
            key = m_previous;
            result = 2;
        } else {
            return 0;
        }
    }
    // Only sealing can arrive here with an invalid key, since both opening branches have tested
    // isValid.
    if (!key.isValid) {
        return sealing ? -1 : 0;
    }
    if (sealing) {
        std::copy(key.name.begin(), key.name.end(), keyName);
        // CBC needs an unpredictable vector for each ticket; when opening, iv already holds the
        // ticket's own.
        if (RAND_bytes(iv, EVP_MAX_IV_LENGTH < 16 ? EVP_MAX_IV_LENGTH : 16) != 1) {
            return -1;
        }
    }
    return setUp(key, iv, cipher, mac, sealing) ? result : -1;
}

} // namespace qtaux_network_impl
