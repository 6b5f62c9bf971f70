#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// The status of a user account.
class UserStatus
{
public:
    enum Value : qint8 {
        Active = 0,
        Suspended = 1,
        DeletionInProgress = 2,
    };

    constexpr UserStatus() = default;
    constexpr UserStatus(Value value)
        : m_value(value)
    { }

    // The value of a number of the table; any other number is logged at Critical and gives
    // Suspended.
    static UserStatus fromInt(int value);

    constexpr Value value() const { return static_cast<Value>(m_value); }
    // The name of the table; a number outside it is logged and returned as decimal text.
    QString name() const;

    // Active, Suspended, DeletionInProgress, in this order; built once.
    static const QList<UserStatus> &allValues();

    // Whether an account in this status may be moved to newValue. A status never moves to
    // itself, and from DeletionInProgress only to Suspended.
    bool isTransitionAllowed(Value newValue) const;

    friend constexpr bool operator==(UserStatus a, UserStatus b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(UserStatus a, UserStatus b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(UserStatus a, UserStatus b) { return a.m_value < b.m_value; }

private:
    qint8 m_value = Active;
};
