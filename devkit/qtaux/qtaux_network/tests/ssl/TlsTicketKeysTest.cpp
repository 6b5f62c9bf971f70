#include "ssl/impl/TlsTicketKeys.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>

namespace tls_ticket_keys_test {

using qtaux_network_impl::TlsTicketKeys;

// The contexts OpenSSL hands the callback for one ticket.
struct TicketContexts
{
    TicketContexts()
        : mac(EVP_MAC_CTX_new(hmac.get()), EVP_MAC_CTX_free)
    { }

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> cipher {
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
    std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> hmac {
        EVP_MAC_fetch(nullptr, "HMAC", nullptr), EVP_MAC_free};
    std::unique_ptr<EVP_MAC_CTX, decltype(&EVP_MAC_CTX_free)> mac;
};

struct SealedTicket
{
    std::array<unsigned char, 16> keyName {};
    std::array<unsigned char, 16> iv {};
};

SealedTicket sealTicket(TlsTicketKeys *keys)
{
    SealedTicket ticket;
    TicketContexts contexts;
    EXPECT_EQ(keys->onTicketKey(
                  ticket.keyName.data(), ticket.iv.data(), contexts.cipher.get(), contexts.mac.get(), 1),
        1);
    return ticket;
}

int openTicket(TlsTicketKeys *keys, SealedTicket ticket)
{
    TicketContexts contexts;
    return keys->onTicketKey(
        ticket.keyName.data(), ticket.iv.data(), contexts.cipher.get(), contexts.mac.get(), 0);
}

} // namespace tls_ticket_keys_test

using qtaux_network_impl::TlsTicketKeys;
using tls_ticket_keys_test::openTicket;
using tls_ticket_keys_test::SealedTicket;
using tls_ticket_keys_test::sealTicket;

// A ticket opens with the current key, is renewed for one rotation after its key was
// replaced, and is unknown after two; new tickets take the new key. Time is the test's.
TEST(TlsTicketKeysTest, TicketsAreRenewedForOneRotationAndForgottenAfterTwo)
{
    auto now = std::chrono::steady_clock::time_point {} + std::chrono::hours(1000);
    TlsTicketKeys keys(std::chrono::hours(12), [&now] { return now; });

    const SealedTicket first = sealTicket(&keys);
    EXPECT_EQ(openTicket(&keys, first), 1);
    now += std::chrono::hours(11);
    EXPECT_EQ(openTicket(&keys, first), 1);
    EXPECT_EQ(keys.rotationCount(), 0);

    now += std::chrono::hours(1);
    EXPECT_EQ(openTicket(&keys, first), 2);
    EXPECT_EQ(keys.rotationCount(), 1);
    const SealedTicket second = sealTicket(&keys);
    EXPECT_NE(second.keyName, first.keyName);
    EXPECT_EQ(openTicket(&keys, second), 1);
    // A fresh vector for every ticket.
    EXPECT_NE(sealTicket(&keys).iv, second.iv);

    now += std::chrono::hours(12);
    EXPECT_EQ(openTicket(&keys, first), 0);
    EXPECT_EQ(openTicket(&keys, second), 2);

    // A server that was idle for longer than two rotations forgets every ticket at once.
    now += std::chrono::hours(48);
    EXPECT_EQ(openTicket(&keys, second), 0);
    SealedTicket unknown;
    unknown.keyName.fill(0xAB);
    EXPECT_EQ(openTicket(&keys, unknown), 0);
}
