#pragma once

#include <QtGlobal>

namespace email_kit_impl {

// The waits of an SMTP connection. Tests shorten them; the server uses the defaults.
struct SmtpTimings
{
    // From a connection that ended with a retryable error to the next attempt.
    qint64 m_reconnectDelayMs = 5000;
    // How long the server may take to connect, to greet, to finish a TLS handshake and to
    // answer each command (RFC 5321, section 4.5.3.2); then the connection ends as a
    // transient error and is tried again.
    // While a message's content is being written, each chunk the system takes must come
    // within this time too; the wait for the reply starts when its last byte is written.
    qint64 m_replyTimeoutMs = 5 * 60 * 1000;
    // The system's send buffer of the connection in bytes; 0 leaves its own choice. A small
    // buffer lets a test see how far the upload of a message has come.
    int m_sendBufferSize = 0;
};

} // namespace email_kit_impl
