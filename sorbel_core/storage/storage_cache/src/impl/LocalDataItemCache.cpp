/*
 * Passes each data-access call unchanged to the wrapped object and hands its result straight back,
 * so there is nothing here to load, clear or bring back in step after a rollback.
 */
#include "LocalDataItemCache.h"

#include "prime/StringUtil.h"

namespace storage_cache_impl {

LocalDataItemCache::LocalDataItemCache(LocalDataItemDao *localDataItemDao)
    : m_localDataItemDao(localDataItemDao)
{ }

qint64 LocalDataItemCache::nextLocalDataItemId()
{
    return m_localDataItemDao->nextLocalDataItemId();
}

void LocalDataItemCache::insertOrReplaceLocalDataItem(const LocalDataItem &item)
{
    m_localDataItemDao->insertOrReplaceLocalDataItem(item);
}

LocalDataItem LocalDataItemCache::selectLocalDataItemByLocalDataItemId(qint64 localDataItemId)
{
    return m_localDataItemDao->selectLocalDataItemByLocalDataItemId(localDataItemId);
}

QList<LocalDataItem> LocalDataItemCache::selectLocalDataItemsByDataType(
    const LocalDataItemDataType &dataType, int limit)
{
    // The limit goes on untouched, including the -1 that StorageCacheImpl passes when it looks for
    // its snapshot.
    return m_localDataItemDao->selectLocalDataItemsByDataType(dataType, limit);
}

void LocalDataItemCache::deleteLocalDataItemByLocalDataItemId(qint64 localDataItemId)
{
    m_localDataItemDao->deleteLocalDataItemByLocalDataItemId(localDataItemId);
}

void LocalDataItemCache::deleteLocalDataItemsByDataType(const LocalDataItemDataType &dataType)
{
    // StorageCacheImpl makes this its first write when saving and needs it to reach the database,
    // so that a lost transaction is reported before the snapshot is built.
    m_localDataItemDao->deleteLocalDataItemsByDataType(dataType);
}

QString LocalDataItemCache::toString() const
{
    return StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO) + QStringLiteral("[Empty]");
}

} // namespace storage_cache_impl
