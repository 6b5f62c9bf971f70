#pragma once

#include <QString>
#include <QtGlobal>

// The type code of one ArgList element, stored as the element's first byte (the tag byte).
class ArgType
{
public:
    enum Value : qint32 {
        Invalid = 0,
        Bool = 1,
        Int8 = 2,
        UInt8 = 3,
        Int16 = 4,
        UInt16 = 5,
        Int32 = 6,
        UInt32 = 7,
        Int64 = 8,
        UInt64 = 9,
        Float = 10,
        Double = 11,
        Int8List = 12,
        UInt8List = 13,
        Int16List = 14,
        UInt16List = 15,
        Int32List = 16,
        UInt32List = 17,
        Int64List = 18,
        UInt64List = 19,
        FloatList = 20,
        DoubleList = 21,
        ArgList = 22,
        BitArray = 23,
        ByteArray = 24,
        ByteArrayList = 25,
        String = 26,
        StringList = 27,
        Point = 28,
        PointF = 29,
        Size = 30,
        SizeF = 31,
        Line = 32,
        LineF = 33,
        Rect = 34,
        RectF = 35,
    };

    constexpr ArgType() = default;
    constexpr ArgType(Value value)
        : m_value(value)
    { }

    // Codes 1 to 35 map to themselves; every other value maps to Invalid.
    static ArgType fromInt(int value);

    // The name of the code ("Bool", "Int8List", ...); a code outside 0 to 35 gives its number.
    QString name() const;

    constexpr qint32 intValue() const { return m_value; }
    constexpr Value value() const { return static_cast<Value>(m_value); }

    friend constexpr bool operator==(ArgType a, ArgType b) { return a.m_value == b.m_value; }
    friend constexpr bool operator==(ArgType a, Value b) { return a.m_value == b; }

private:
    qint32 m_value = Invalid;
};
