#pragma once

#include <QtGlobal>

#include <array>
#include <chrono>
#include <functional>
#include <mutex>

typedef struct ssl_st SSL;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;
typedef struct evp_mac_ctx_st EVP_MAC_CTX;

namespace qtaux_network_impl {

// The keys that seal the session tickets of one TLS context: random, in memory only (a
// restart makes every ticket void), replaced every rotation interval. A ticket sealed with the
// key before the current one is still accepted and renewed; older tickets start a full
// handshake. Tickets are encrypted with AES-256-CBC and authenticated with HMAC-SHA256, as
// OpenSSL expects of the callback. Used from every thread that runs handshakes.
class TlsTicketKeys
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit TlsTicketKeys(std::chrono::milliseconds rotationInterval, Clock clock = {});

    // The callback of SSL_CTX_set_tlsext_ticket_key_evp_cb: 1 sealed or opened with the
    // current key, 2 opened with the previous key (the client gets a new ticket), 0 unknown
    // key, -1 error.
    int onTicketKey(unsigned char keyName[16], unsigned char iv[16], EVP_CIPHER_CTX *cipher, EVP_MAC_CTX *mac,
        int sealing);

    // How many times the keys were replaced.
    int rotationCount() const;

private:
    struct Key
    {
        std::array<unsigned char, 16> name {};
        std::array<unsigned char, 32> aesKey {};
        std::array<unsigned char, 32> hmacKey {};
        bool isValid = false;
    };

    bool makeKey(Key *key) const;
    // Under the lock: replaces the keys whose time has come.
    void rotateIfDue();
    static bool setUp(
        const Key &key, unsigned char iv[16], EVP_CIPHER_CTX *cipher, EVP_MAC_CTX *mac, int sealing);

    const std::chrono::milliseconds m_rotationInterval;
    const Clock m_clock;
    mutable std::mutex m_mutex;
    Key m_current;
    Key m_previous;
    std::chrono::steady_clock::time_point m_currentSince;
    int m_rotationCount = 0;
};

} // namespace qtaux_network_impl
