/*
 * Checks numbers before they become a RoomType and gives back the names and the set of values.
 */
#include "RoomType.h"

#include <QDebug>

RoomType RoomType::fromInt(int value)
{
    // The whole int is compared before the cast; without that, 257 would shrink to 1 in a qint8
    // and pass as Public.
    switch (value) {
    case Private:
    case Public:
        return RoomType(static_cast<Value>(value));
    default:
        qCritical() << "Unexpected value:" << value;
        return Private;
    }
}

QString RoomType::name() const
{
    switch (m_value) {
    case Private:
        return QStringLiteral("Private");
    case Public:
        return QStringLiteral("Public");
    default:
        break;
    }
    qCritical() << "Unexpected m_value:" << QString::number(m_value);
    return QString::number(m_value);
}

const FlatSet<RoomType> &RoomType::allValues()
{
    static const FlatSet<RoomType> values {Private, Public};
    return values;
}
