/*
 * Hides the concrete cache class behind a factory, so callers depend on the abstract type alone.
 */
#include "StorageCache.h"

#include "impl/StorageCacheImpl.h"

StorageCache::StorageCache(QObject *parent)
    : Storage(parent)
{ }

StorageCache::~StorageCache() = default;

StorageCache *StorageCache::create(Storage *storage, QObject *parent)
{
    return new storage_cache_impl::StorageCacheImpl(storage, parent);
}
