#pragma once

#include "LocalDataItem.h"
#include "LocalDataItemDataType.h"

#include <QList>
#include <QtGlobal>

// Data access to the server-local data items (read timestamps, the storage cache's
// snapshot). Every write is committed at once. Every operation throws DataLayerException
// when the database fails.
class LocalDataItemDao
{
public:
    virtual ~LocalDataItemDao() = default;

    virtual qint64 nextLocalDataItemId() = 0;
    // Saving a storage-cache snapshot also arms the triggers that delete it as soon as any
    // other table changes.
    virtual void insertOrReplaceLocalDataItem(const LocalDataItem &item) = 0;
    // The null item when there is none.
    virtual LocalDataItem selectLocalDataItemByLocalDataItemId(qint64 localDataItemId) = 0;
    // Ascending by id; a limit of -1 (or any negative number) means no limit.
    virtual QList<LocalDataItem> selectLocalDataItemsByDataType(
        const LocalDataItemDataType &dataType, int limit)
        = 0;
    virtual void deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId) = 0;
    // Deleting the storage-cache snapshots also removes their triggers.
    virtual void deleteLocalDataItemsByDataType(const LocalDataItemDataType &dataType) = 0;
};
