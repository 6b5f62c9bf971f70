#pragma once

#include "LocalDataItemDao.h"

#include <QStringList>

namespace storage_impl {

class DaoContext;

// Table LOCAL_DATA_ITEM, and the triggers that delete the storage cache's snapshot as soon
// as any other table changes.
class LocalDataItemDaoImpl : public LocalDataItemDao
{
public:
    // Creates the table and its index when missing.
    explicit LocalDataItemDaoImpl(DaoContext *daoContext);

    qint64 nextLocalDataItemId() override;
    void insertOrReplaceLocalDataItem(const LocalDataItem &item) override;
    LocalDataItem selectLocalDataItemByLocalDataItemId(qint64 localDataItemId) override;
    QList<LocalDataItem> selectLocalDataItemsByDataType(
        const LocalDataItemDataType &dataType, int limit) override;
    void deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId) override;
    void deleteLocalDataItemsByDataType(const LocalDataItemDataType &dataType) override;

private:
    // Every table whose changes invalidate the snapshot, in SQLite's order.
    QStringList watchedTableNames();
    void createSnapshotInvalidationTriggers();
    void dropSnapshotInvalidationTriggers();

    DaoContext *m_daoContext;
};

} // namespace storage_impl
