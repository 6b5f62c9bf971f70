#pragma once

#include <QString>
#include <QtGlobal>

// The priority of a text message.
class TextMessagePriority
{
public:
    enum Value : qint8 {
        Blocker = 0,
        Critical = 1,
        High = 2,
        Normal = 3,
        Low = 4,
        Trivial = 5,
    };

    constexpr TextMessagePriority() = default;
    constexpr TextMessagePriority(Value value)
        : m_value(value)
    { }

    // The value of a number of the table; any other number is logged at Critical and gives
    // Normal.
    static TextMessagePriority fromInt(int value);

    constexpr Value value() const { return static_cast<Value>(m_value); }
    // The name of the table; a number outside it is logged and returned as decimal text.
    QString name() const;

    friend constexpr bool operator==(TextMessagePriority a, TextMessagePriority b)
    {
        return a.m_value == b.m_value;
    }
    friend constexpr bool operator!=(TextMessagePriority a, TextMessagePriority b)
    {
        return a.m_value != b.m_value;
    }
    friend constexpr bool operator<(TextMessagePriority a, TextMessagePriority b)
    {
        return a.m_value < b.m_value;
    }

private:
    qint8 m_value = Normal;
};
