#pragma once

#include <QString>
#include <QtGlobal>

namespace client_server_protocol {

// Why a call ended, carried by EndCallRequest and CallEndedEvent as an Int8. Clients send
// the first five reasons; the server sets the last two when a callee cannot be rung.
class CallEndReason
{
public:
    enum Value : qint8 {
        Unknown = 0,
        DialingCanceled = 1,
        ResponseTimedOut = 2,
        CallDeclined = 3,
        CallCompleted = 4,
        CalleeIsBusy = 5,
        CalleeIsNotLoggedInError = 6,
        CalleeIsWrongError = 7,
    };

    constexpr CallEndReason() = default;
    constexpr CallEndReason(Value value) // NOLINT: implicit, like an enumerator
        : m_value(value)
    { }

    // The reason of that number; any other number is logged and gives Unknown.
    static CallEndReason fromInt(int value);
    // The enumerator's name; a stored number outside the enumeration is logged and printed
    // in decimal.
    QString name() const;

    constexpr qint8 value() const { return m_value; }
    constexpr bool operator==(const CallEndReason &other) const = default;

private:
    qint8 m_value = Unknown;
};

} // namespace client_server_protocol
