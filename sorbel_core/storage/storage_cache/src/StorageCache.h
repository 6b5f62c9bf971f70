#pragma once

#include "Storage.h"

#include <QString>

// The storage that the rest of the server uses: a write-through cache in front of the
// database's storage, with the same data-access interfaces. Its costly part (the derived text
// message data) is kept across orderly restarts in a snapshot row of the local data item
// table, which any change of another table deletes.
class StorageCache : public Storage
{
public:
    explicit StorageCache(QObject *parent = nullptr);
    ~StorageCache() override;

    // Creates the cache over storage, which it takes over (as a QObject child) and deletes
    // when it is destroyed; loads the snapshot before it returns.
    static StorageCache *create(Storage *storage, QObject *parent);

    virtual QString toString() const = 0;
};
