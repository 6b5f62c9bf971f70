/*
 * Maps presence numbers to statuses and statuses to names, logging a critical message for a number
 * without an enumerator.
 */
#include "PresenceStatus.h"

#include <QDebug>

PresenceStatus PresenceStatus::fromInt(int value)
{
    switch (value) {
    // A new enumerator needs a case here too, or its number is read as Undefined.
    case Undefined:
    case Offline:
    case Available:
    case Away:
    case BusyWorking:
    case Sleeping:
    case BusyMeeting:
        return PresenceStatus(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected intValue:" << value;
        return PresenceStatus(Undefined);
    }
}

QString PresenceStatus::name() const
{
    switch (m_value) {
    case Undefined:
        return QStringLiteral("Undefined");
    case Offline:
        return QStringLiteral("Offline");
    case Available:
        return QStringLiteral("Available");
    case Away:
        return QStringLiteral("Away");
    case BusyWorking:
        return QStringLiteral("BusyWorking");
    case Sleeping:
        return QStringLiteral("Sleeping");
    case BusyMeeting:
        return QStringLiteral("BusyMeeting");
    }
    // Reached by bytes that fromRawValue let through: byte 4 is logged and returned as "4".
    const QString number = QString::number(m_value);
    qCritical() << "Unhandled case:" << number;
    return number;
}
