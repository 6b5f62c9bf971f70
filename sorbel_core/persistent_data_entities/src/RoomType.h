#pragma once

#include "FlatSet.h"

#include <QString>
#include <QtGlobal>

// Whether a room is private or public.
class RoomType
{
public:
    enum Value : qint8 {
        Private = 0,
        Public = 1,
    };

    constexpr RoomType() = default;
    constexpr RoomType(Value value)
        : m_value(value)
    { }

    // The value of a number of the table; any other number is logged at Critical and gives
    // Private.
    static RoomType fromInt(int value);

    constexpr Value value() const { return static_cast<Value>(m_value); }
    // The name of the table; a number outside it is logged and returned as decimal text.
    QString name() const;

    // Private and Public; built once.
    static const FlatSet<RoomType> &allValues();

    friend constexpr bool operator==(RoomType a, RoomType b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(RoomType a, RoomType b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(RoomType a, RoomType b) { return a.m_value < b.m_value; }

private:
    qint8 m_value = Private;
};
