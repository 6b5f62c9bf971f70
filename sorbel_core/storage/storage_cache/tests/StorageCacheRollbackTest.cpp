#include "LocalDataItemDao.h"
#include "LocalDataItemDataType.h"
#include "SQLiteDatabase.h"
#include "SQLiteStatementWrapper.h"
#include "StorageImpl.h"
#include "User.h"
#include "UserDao.h"
#include "impl/StorageCacheImpl.h"

#include "exceptions/DataLayerException.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

using storage_cache_impl::StorageCacheImpl;

namespace {

User rollbackUser(qint64 userId, const QString &userName)
{
    return User(userId, userName, QString(), UserStatus::Active, false, UserProperties(), 1000, 1000);
}

// A turn whose COMMIT fails is rolled back; the cache must not keep answering with rows that
// the database no longer has.
TEST(StorageCacheRollbackTest, RolledBackTurnLeavesNoRowsInTheCache)
{
    test_support::TemporaryFolder folder;
    auto *storage = new StorageImpl(folder.filePath("storage.sqlite"));
    SQLiteDatabase *database = storage->database();
    database->exec("CREATE TABLE P (ID INTEGER PRIMARY KEY)");
    database->exec(
        "CREATE TABLE C (ID INTEGER PRIMARY KEY, P INTEGER REFERENCES P(ID) DEFERRABLE INITIALLY DEFERRED)");
    auto cache = std::make_unique<StorageCacheImpl>(storage, nullptr);

    cache->userDao()->insertOrReplaceUser(rollbackUser(1, QStringLiteral("ann")));
    test_support::runEventLoopUntil([database] { return !database->isInTransaction(); }, 2000);
    ASSERT_FALSE(cache->userDao()->selectUserByUserId(1).isNull());

    test_support::LogCapture capture;
    cache->userDao()->insertOrReplaceUser(rollbackUser(2, QStringLiteral("bob")));
    // Another write of the same turn that only COMMIT can refuse.
    database->exec("INSERT INTO C VALUES (1, 99)");
    EXPECT_FALSE(cache->userDao()->selectUserByUserId(2).isNull());
    test_support::runEventLoopUntil([database] { return !database->isInTransaction(); }, 2000);

    EXPECT_TRUE(capture.contains(QtCriticalMsg, "COMMIT failed"));
    EXPECT_TRUE(cache->userDao()->selectUserByUserId(2).isNull());
    EXPECT_TRUE(cache->userDao()->selectUserByUserName(QStringLiteral("bob")).isNull());
    EXPECT_FALSE(cache->userDao()->selectUserByUserId(1).isNull());
}

// SQLite itself rolls a transaction back on a full disk; the later writes of that turn then
// run outside any transaction. A snapshot saved in that turn was built from caches that
// still held the lost writes, so it is not kept.
TEST(StorageCacheRollbackTest, SnapshotSavedAfterTheDatabaseDroppedTheTurnIsNotKept)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.filePath("storage.sqlite");
    {
        auto *storage = new StorageImpl(path);
        SQLiteDatabase *database = storage->database();
        database->exec("CREATE TABLE B (X BLOB)");
        auto cache = std::make_unique<StorageCacheImpl>(storage, nullptr);
        cache->userDao()->insertOrReplaceUser(rollbackUser(1, QStringLiteral("ann")));
        qint64 pageCount = 0;
        {
            SQLiteStatementWrapper select("PRAGMA page_count", database);
            ASSERT_TRUE(select.nextRow());
            pageCount = select.readInt64();
        }
        test_support::LogCapture capture;
        database->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pageCount + 1));
        EXPECT_THROW(database->exec("INSERT INTO B VALUES (zeroblob(100000))"), DataLayerException);
        ASSERT_FALSE(database->isInTransaction());
        database->exec("PRAGMA max_page_count = 1000000");

        cache->saveCache();
        EXPECT_TRUE(capture.contains(QtCriticalMsg, "The snapshot is not kept"));
        EXPECT_TRUE(cache->userDao()->selectUserByUserId(1).isNull());
        EXPECT_TRUE(cache->localDataItemDao()
                        ->selectLocalDataItemsByDataType(LocalDataItemDataType::StorageCache, -1)
                        .isEmpty());
        // The destructor saves again; by then the turn is over and the snapshot is sound.
    }
    StorageImpl storage(path);
    EXPECT_TRUE(storage.userDao()->selectUserByUserId(1).isNull());
}

} // namespace
