#pragma once

#include <QString>
#include <QtGlobal>

// The presence state of a user, set by the user and shown to others.
class PresenceStatus
{
public:
    enum Value : quint8 {
        Undefined = 0,
        Offline = 1,
        Available = 2,
        Away = 3,
        BusyWorking = 5,
        Sleeping = 6,
        BusyMeeting = 7,
    };

    constexpr PresenceStatus() = default;
    constexpr PresenceStatus(Value value)
        : m_value(value)
    { }

    // A number of the table maps to itself; any other number (4 included) is logged and gives
    // Undefined.
    static PresenceStatus fromInt(int value);

    // The byte as it is, without the check of fromInt (sets of statuses read from peers keep
    // whatever bytes they carry).
    static constexpr PresenceStatus fromRawValue(quint8 value)
    {
        PresenceStatus status;
        status.m_value = value;
        return status;
    }

    // The value's name; a number outside the table is logged and returned in decimal.
    QString name() const;

    constexpr quint8 intValue() const { return m_value; }
    constexpr Value value() const { return static_cast<Value>(m_value); }

    friend constexpr bool operator==(PresenceStatus a, PresenceStatus b) { return a.m_value == b.m_value; }
    friend constexpr bool operator==(PresenceStatus a, Value b) { return a.m_value == b; }
    friend constexpr bool operator<(PresenceStatus a, PresenceStatus b) { return a.m_value < b.m_value; }

private:
    quint8 m_value = Undefined;
};
