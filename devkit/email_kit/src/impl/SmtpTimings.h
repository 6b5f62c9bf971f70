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
    qint64 m_replyTimeoutMs = 5 * 60 * 1000;
    // How long the server may take to answer the end of a message's data, counted from the
    // last byte the system took (RFC 5321, section 4.5.3.2.6: at least 10 minutes, so that a
    // server still working on a message is not sent it again). While the content is being
    // written, each chunk the system takes must come within this time too.
    qint64 m_dataEndReplyTimeoutMs = 10 * 60 * 1000;
    // The system's send buffer of the connection in bytes (0 leaves the system's own, which
    // grows to megabytes). Bounded, so that the wait for the reply to the end of the data
    // starts once the server has nearly all of it, not while a whole message still waits in
    // the system's buffers.
    int m_sendBufferSize = 64 * 1024;
};

} // namespace email_kit_impl
