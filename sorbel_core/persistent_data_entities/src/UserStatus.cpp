/*
 * Maps account status numbers to values and names, and decides which status changes are permitted.
 * isTransitionAllowed only answers; it changes nothing.
 */
#include "UserStatus.h"

#include <QDebug>

UserStatus UserStatus::fromInt(int value)
{
    switch (value) {
    case Active:
    case Suspended:
    case DeletionInProgress:
        return UserStatus(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected intValue:" << value;
        // An unknown number becomes Suspended, not the Active of a default-constructed status, so
        // a damaged value does not yield an active account.
        return Suspended;
    }
}

QString UserStatus::name() const
{
    switch (m_value) {
    case Active:
        return QStringLiteral("Active");
    case Suspended:
        return QStringLiteral("Suspended");
    case DeletionInProgress:
        return QStringLiteral("DeletionInProgress");
    default:
        break;
    }
    qCritical() << "Unexpected m_value:" << QString::number(m_value);
    return QString::number(m_value);
}

const QList<UserStatus> &UserStatus::allValues()
{
    static const QList<UserStatus> values {Active, Suspended, DeletionInProgress};
    return values;
}

bool UserStatus::isTransitionAllowed(Value newValue) const
{
    // Without a default branch a compiler can warn when a new Value has no case here.
    switch (newValue) {
    case Active:
        return m_value == Suspended;
    case Suspended:
        // This is the way out of a deletion: going back to Active takes two steps, first
        // Suspended, then Active.
        return m_value == Active || m_value == DeletionInProgress;
    case DeletionInProgress:
        return m_value == Active || m_value == Suspended;
    }
    qCritical() << "Unexpected newValue:" << static_cast<int>(newValue);
    return false;
}
