#pragma once

#include "LocalDataItem.h"
#include "LocalDataItemDataType.h"

#include <QList>
#include <QObject>
#include <QtGlobal>

// The server's own data items; here the read marks of text messages.
// Reached through Engine; only the engine creates the implementation.
class LocalDataItemEngine : public QObject
{
public:
    explicit LocalDataItemEngine(QObject *parent)
        : QObject(parent)
    { }

    // Records the read time of the messages, in items of at most 100 ids each.
    virtual void createTextMessagesReadTimestamps(const QList<qint64> &textMessageIds, qint64 readUtcMillis)
        = 0;
    // All items of the type when the limit is not positive.
    virtual QList<LocalDataItem> localDataItemsByDataType(const LocalDataItemDataType &dataType, int limit)
        = 0;
    virtual void deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId) = 0;
};
