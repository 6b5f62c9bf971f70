/*
 * Turns OpenSSL's per-thread error queue into log text and keeps it from leaking between
 * operations.
 */
#include "impl/OpenSslErrorText.h"

#include <openssl/err.h>

#include <array>

namespace push_token_provider_impl {

QString OpenSslErrorText::withQueuedError(const QString &failure)
{
    // Takes the earliest error, so it must run before the queue is cleared.
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    if (error == 0)
        return failure;
    std::array<char, 256> text {};
    ERR_error_string_n(error, text.data(), text.size());
    return failure + QStringLiteral("\n  ") + QString::fromUtf8(text.data());
}

void OpenSslErrorText::clearQueue()
{
    ERR_clear_error();
}

} // namespace push_token_provider_impl
