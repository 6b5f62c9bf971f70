#pragma once

#include <QMetaType>
#include <QString>

// The outcome of sending one message.
class SmtpClientError
{
public:
    enum Value : int {
        NoError = 0,
        // The connection or its TLS failed for good.
        ConnectionError = 1,
        // The server refused the log-in.
        AuthError = 2,
        // The server refused a command of the message's transfer, or answered the session
        // set-up unexpectedly.
        SmtpServerError = 3,
        // A socket error that is not retried, such as a host name that cannot be resolved.
        InconsistentStateError = 4,
    };

    constexpr SmtpClientError() = default;
    constexpr SmtpClientError(Value value)
        : m_value(value)
    { }
    // Any number, also one outside the table.
    static constexpr SmtpClientError fromInt(int value)
    {
        SmtpClientError error;
        error.m_value = value;
        return error;
    }

    constexpr int value() const { return m_value; }

    // "NoError" to "InconsistentStateError"; another value is logged and named "Unknown(N)".
    QString name() const;
    // The text shown to an administrator: empty for NoError; "Unhandled case: N" for another value.
    QString description() const;

    friend constexpr bool operator==(SmtpClientError a, SmtpClientError b) { return a.m_value == b.m_value; }
    friend constexpr bool operator==(SmtpClientError a, Value b) { return a.m_value == b; }

private:
    int m_value = NoError;
};

Q_DECLARE_METATYPE(SmtpClientError)
