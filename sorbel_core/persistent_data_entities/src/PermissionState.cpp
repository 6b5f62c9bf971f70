/*
 * Converts permission states to and from numbers and names, and defines how one layer's state
 * covers another's.
 */
#include "PermissionState.h"

#include <QDebug>

PermissionState PermissionState::fromInt(int value)
{
    switch (value) {
    case Denied:
    case Granted:
    case Inherited:
        return PermissionState(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected intValue:" << value;
        return Inherited;
    }
}

QString PermissionState::name() const
{
    switch (m_value) {
    case Denied:
        return QStringLiteral("Denied");
    case Granted:
        return QStringLiteral("Granted");
    case Inherited:
        return QStringLiteral("Inherited");
    default:
        break;
    }
    qCritical() << "Unexpected m_value:" << QString::number(m_value);
    return QString::number(m_value);
}

const QList<PermissionState> &PermissionState::allValues()
{
    static const QList<PermissionState> values {Denied, Granted, Inherited};
    return values;
}

PermissionState PermissionState::overlaidWith(const PermissionState &upper) const
{
    // Denied overlaid with Granted gives Granted, and Granted overlaid with Inherited stays
    // Granted. Starting from Inherited therefore changes nothing, which lets a fold over layers
    // begin with it.
    return upper.m_value == Inherited ? *this : upper;
}
