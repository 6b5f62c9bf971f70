#pragma once

#include "LocalDataItemDataType.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QtGlobal>

// One row of the local data item table: a typed blob that the server keeps for its own use.
// The default constructor gives the null item (id 0, type Undefined, no data).
class LocalDataItem
{
public:
    LocalDataItem() = default;
    LocalDataItem(qint64 localDataItemId, const LocalDataItemDataType &dataType, const QByteArray &data);

    bool isNull() const { return m_isNull; }
    qint64 localDataItemId() const { return m_localDataItemId; }
    const LocalDataItemDataType &dataType() const { return m_dataType; }
    const QByteArray &data() const { return m_data; }

    // Text message id -> read time, decoded from data of type TextMessagesReadTimestamps (an
    // ArgList of two Int64Lists of equal length: the ids, then the times). Another type or a
    // malformed blob is logged at Critical and gives an empty map.
    QMap<qint64, qint64> dataAsTextMessagesReadTimestamps() const;
    // Sets the type to TextMessagesReadTimestamps and the data to the map's byte form; the
    // null flag and the id stay.
    void setDataAsTextMessagesReadTimestamps(const QMap<qint64, qint64> &readTimestamps);

    // The type's name and, for read timestamps, the decoded ids and times.
    QString toString() const;

    friend bool operator==(const LocalDataItem &a, const LocalDataItem &b)
    {
        return a.m_isNull == b.m_isNull && a.m_localDataItemId == b.m_localDataItemId
            && a.m_dataType == b.m_dataType && a.m_data == b.m_data;
    }
    friend bool operator!=(const LocalDataItem &a, const LocalDataItem &b) { return !(a == b); }

private:
    bool m_isNull = true;
    qint64 m_localDataItemId = 0;
    LocalDataItemDataType m_dataType = LocalDataItemDataType::Undefined;
    QByteArray m_data;
};
