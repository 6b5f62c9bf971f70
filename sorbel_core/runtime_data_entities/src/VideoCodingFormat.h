#pragma once

#include <QString>
#include <QtGlobal>

// The codec of an encoded video frame.
class VideoCodingFormat
{
public:
    enum Value : quint8 {
        Undefined = 0,
        H264 = 1,
        H265 = 2,
        VP9 = 3,
        AV1 = 4,
    };

    constexpr VideoCodingFormat() = default;
    constexpr VideoCodingFormat(Value value)
        : m_value(value)
    { }

    // 0 to 4 map to themselves; any other number is logged and gives Undefined.
    static VideoCodingFormat fromInt(int value);

    // The value's name; a number outside the table is logged and returned in decimal.
    QString name() const;

    constexpr quint8 intValue() const { return m_value; }
    constexpr Value value() const { return static_cast<Value>(m_value); }

    friend constexpr bool operator==(VideoCodingFormat a, VideoCodingFormat b)
    {
        return a.m_value == b.m_value;
    }
    friend constexpr bool operator==(VideoCodingFormat a, Value b) { return a.m_value == b; }

private:
    quint8 m_value = Undefined;
};
