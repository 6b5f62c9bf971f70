/*
 * Maps the blob type of a local data item between its stored number and its name, logging numbers
 * it doesn't know.
 */
#include "LocalDataItemDataType.h"

#include <QDebug>

LocalDataItemDataType LocalDataItemDataType::fromInt(int value)
{
    switch (value) {
    case Undefined:
    case TextMessagesReadTimestamps:
    case StorageCache:
        return LocalDataItemDataType(static_cast<Value>(value));
    default:
        // An unknown number such as 3 turns into Undefined, so its original value survives only in
        // the log.
        qCritical() << "Unexpected value:" << value;
        return Undefined;
    }
}

QString LocalDataItemDataType::name() const
{
    switch (m_value) {
    case Undefined:
        return QStringLiteral("Undefined");
    case TextMessagesReadTimestamps:
        return QStringLiteral("TextMessagesReadTimestamps");
    case StorageCache:
        return QStringLiteral("StorageCache");
    default:
        break;
    }
    qCritical() << "Unexpected m_value:" << QString::number(m_value);
    return QString::number(m_value);
}
