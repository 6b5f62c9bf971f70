#pragma once

#include <QString>
#include <QtGlobal>

// The platform of a client, given by the client at login and kept by its session.
class ClientType
{
public:
    enum Value : quint8 {
        Unknown = 0,
        Windows = 1,
        MacOS = 2,
        LinuxDesktop = 3,
        Android = 4,
        iOS = 5,
        Web = 6,
    };

    constexpr ClientType() = default;
    constexpr ClientType(Value value)
        : m_value(value)
    { }

    // 0 to 6 map to themselves; any other number is logged and gives Unknown.
    static ClientType fromInt(int value);

    // The value's name; a number outside the table is logged and returned in decimal.
    QString name() const;

    // Android and iOS.
    bool isMobile() const { return m_value == Android || m_value == iOS; }

    constexpr quint8 intValue() const { return m_value; }
    constexpr Value value() const { return static_cast<Value>(m_value); }

    friend constexpr bool operator==(ClientType a, ClientType b) { return a.m_value == b.m_value; }
    friend constexpr bool operator==(ClientType a, Value b) { return a.m_value == b; }

private:
    quint8 m_value = Unknown;
};
