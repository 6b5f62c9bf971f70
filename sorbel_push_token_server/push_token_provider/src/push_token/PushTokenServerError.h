#pragma once

#include <QtGlobal>

// The error code that the push-token web service reports: 0 for none, 1 to 5 and 100 as the
// service sends them, and 100 for any code this server does not know. The server records the
// code and acts on none of them.
class PushTokenServerError
{
public:
    enum Value : quint8 {
        NoError = 0,
        Unknown = 100,
    };

    constexpr PushTokenServerError() = default;
    constexpr PushTokenServerError(Value value)
        : m_value(value)
    { }

    // 0 to 5 and 100 give that code; any other value is logged ("Unhandled case:") and gives
    // Unknown.
    static PushTokenServerError fromInt(qint64 value);

    constexpr quint8 intValue() const { return m_value; }

    friend constexpr bool operator==(PushTokenServerError a, PushTokenServerError b)
    {
        return a.m_value == b.m_value;
    }

private:
    constexpr explicit PushTokenServerError(quint8 value, int)
        : m_value(value)
    { }

    quint8 m_value = NoError;
};
