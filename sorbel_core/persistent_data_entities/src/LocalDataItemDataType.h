#pragma once

#include <QString>
#include <QtGlobal>

// What the blob of a local data item holds.
class LocalDataItemDataType
{
public:
    enum Value : qint8 {
        Undefined = 0,
        TextMessagesReadTimestamps = 1,
        StorageCache = 2,
    };

    constexpr LocalDataItemDataType() = default;
    constexpr LocalDataItemDataType(Value value)
        : m_value(value)
    { }

    // The value of a number of the table; any other number is logged at Critical and gives
    // Undefined.
    static LocalDataItemDataType fromInt(int value);

    constexpr Value value() const { return static_cast<Value>(m_value); }
    // The name of the table; a number outside it is logged and returned as decimal text.
    QString name() const;

    friend constexpr bool operator==(LocalDataItemDataType a, LocalDataItemDataType b)
    {
        return a.m_value == b.m_value;
    }
    friend constexpr bool operator!=(LocalDataItemDataType a, LocalDataItemDataType b)
    {
        return a.m_value != b.m_value;
    }
    friend constexpr bool operator<(LocalDataItemDataType a, LocalDataItemDataType b)
    {
        return a.m_value < b.m_value;
    }

private:
    qint8 m_value = Undefined;
};
