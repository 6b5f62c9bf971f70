#pragma once

#include <QString>

namespace push_token_provider_impl {

// The log texts of failed OpenSSL calls.
class OpenSslErrorText
{
public:
    // The failure text, then, when the thread's OpenSSL error queue holds an error, a line
    // break, two spaces and OpenSSL's text for the earliest one. The whole queue is emptied, so
    // that the next failure reports its own error rather than one left over from this.
    static QString withQueuedError(const QString &failure);

    // Empties the thread's error queue before an operation, so that a failure of that
    // operation reports the error it caused.
    static void clearQueue();
};

} // namespace push_token_provider_impl
