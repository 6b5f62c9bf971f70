#pragma once

#include <QString>
#include <QtGlobal>

// The kind of a text message: a plain message, an issue or a meeting.
class TextMessageType
{
public:
    enum Value : qint16 {
        Regular = 0,
        Issue = 256,
        Meeting = 512,
    };

    constexpr TextMessageType() = default;
    constexpr TextMessageType(Value value)
        : m_value(value)
    { }

    // The value of a number of the table; any other number is logged at Critical and gives
    // Regular.
    static TextMessageType fromInt(int value);

    constexpr Value value() const { return static_cast<Value>(m_value); }
    // The name of the table; a number outside it is logged and returned as decimal text.
    QString name() const;

    friend constexpr bool operator==(TextMessageType a, TextMessageType b) { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(TextMessageType a, TextMessageType b) { return a.m_value != b.m_value; }
    friend constexpr bool operator<(TextMessageType a, TextMessageType b) { return a.m_value < b.m_value; }

private:
    qint16 m_value = Regular;
};
