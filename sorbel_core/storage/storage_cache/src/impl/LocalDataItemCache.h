#pragma once

#include "LocalDataItemDao.h"

#include <QString>

namespace storage_cache_impl {

// Local data items (read timestamps, the storage cache's snapshot) live in the database only:
// every operation goes straight to it.
class LocalDataItemCache : public LocalDataItemDao
{
public:
    // The data-access object is not owned.
    explicit LocalDataItemCache(LocalDataItemDao *localDataItemDao);
    LocalDataItemCache(const LocalDataItemCache &) = delete;
    LocalDataItemCache &operator=(const LocalDataItemCache &) = delete;

    qint64 nextLocalDataItemId() override;
    void insertOrReplaceLocalDataItem(const LocalDataItem &item) override;
    LocalDataItem selectLocalDataItemByLocalDataItemId(qint64 localDataItemId) override;
    QList<LocalDataItem> selectLocalDataItemsByDataType(
        const LocalDataItemDataType &dataType, int limit) override;
    void deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId) override;
    void deleteLocalDataItemsByDataType(const LocalDataItemDataType &dataType) override;

    // LocalDataItemCache[Empty]
    QString toString() const;

private:
    LocalDataItemDao *m_localDataItemDao;
};

} // namespace storage_cache_impl
