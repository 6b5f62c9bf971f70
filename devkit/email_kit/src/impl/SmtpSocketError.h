#pragma once

#include "SmtpClientError.h"

#include <QAbstractSocket>
#include <QString>

namespace email_kit_impl {

// Why an SMTP connection ended, and whether reconnecting can cure it.
class SmtpSocketError
{
public:
    enum Kind : int {
        NoError = 0,
        // Connection-level socket errors, a server that closed the connection and a reply
        // that did not come in time: retried.
        TransientError = 1,
        // TLS failures, and STARTTLS required but not offered.
        TlsError = 2,
        // An unexpected or oversized reply.
        ProtocolError = 3,
        // The server refused the log-in.
        AuthenticationFailed = 4,
        // Every other socket error, such as a host name that cannot be resolved.
        PermanentSocketError = 5,
    };

    // The null error: "no error".
    SmtpSocketError() = default;
    explicit SmtpSocketError(Kind kind);

    // Null for UnknownSocketError; otherwise the kind the table of socket errors gives.
    static SmtpSocketError fromSocketError(QAbstractSocket::SocketError socketError);

    bool isNull() const { return m_isNull; }
    Kind kind() const { return m_kind; }
    // True for NoError and TransientError (and so for the null error).
    bool isRetryable() const;
    SmtpClientError toSmtpClientError() const;

    QString toString() const;

    friend bool operator==(const SmtpSocketError &, const SmtpSocketError &) = default;

private:
    bool m_isNull = true;
    Kind m_kind = NoError;
};

} // namespace email_kit_impl
