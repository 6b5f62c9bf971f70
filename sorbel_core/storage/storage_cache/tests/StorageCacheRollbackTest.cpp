#include "LocalDataItemDao.h"
#include "LocalDataItemDataType.h"
#include "Room.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "SQLiteStatementWrapper.h"
#include "StorageImpl.h"
#include "TextMessage.h"
#include "TextMessageDao.h"
#include "User.h"
#include "UserDao.h"
#include "impl/StorageCacheImpl.h"

#include "exceptions/DataLayerException.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

#include <sqlite3.h>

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
    test_support::runEventLoopUntil([database] { return !database->isInTransaction(); }, 30000);
    ASSERT_FALSE(cache->userDao()->selectUserByUserId(1).isNull());

    test_support::LogCapture capture;
    cache->userDao()->insertOrReplaceUser(rollbackUser(2, QStringLiteral("bob")));
    // Another write of the same turn that only COMMIT can refuse.
    database->exec("INSERT INTO C VALUES (1, 99)");
    EXPECT_FALSE(cache->userDao()->selectUserByUserId(2).isNull());
    test_support::runEventLoopUntil([database] { return !database->isInTransaction(); }, 30000);

    EXPECT_TRUE(capture.contains(QtCriticalMsg, "COMMIT failed"));
    EXPECT_TRUE(cache->userDao()->selectUserByUserId(2).isNull());
    EXPECT_TRUE(cache->userDao()->selectUserByUserName(QStringLiteral("bob")).isNull());
    EXPECT_FALSE(cache->userDao()->selectUserByUserId(1).isNull());
}

qint64 pageCountOf(SQLiteDatabase *database)
{
    SQLiteStatementWrapper select("PRAGMA page_count", database);
    return select.nextRow() ? select.readInt64() : -1;
}

// A value as a second connection to the file sees it: only what is committed.
qint64 committedValue(const QString &path, const char *sql)
{
    sqlite3 *observer = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &observer, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(observer, sql, -1, &statement, nullptr);
    const qint64 value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(observer);
    return value;
}

// SQLite itself rolls the turn's transaction back when a write meets a full disk. The next
// write of the same turn reports it and the caches let go of the lost rows at once, not at
// the turn's end; that write and the ones after it run in a new transaction.
TEST(StorageCacheRollbackTest, FullDiskMidTurnEmptiesTheCachesBeforeTheNextWrite)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.filePath("storage.sqlite");
    auto *storage = new StorageImpl(path);
    SQLiteDatabase *database = storage->database();
    auto cache = std::make_unique<StorageCacheImpl>(storage, nullptr);
    cache->userDao()->insertOrReplaceUser(rollbackUser(1, QStringLiteral("ann")));
    cache->roomDao()->insertOrReplaceRoom(Room(1, RoomType::Public, "room", RoomProperties(), 1, 1));
    test_support::runEventLoopUntil([database] { return !database->isInTransaction(); }, 30000);

    cache->userDao()->insertOrReplaceUser(rollbackUser(2, QStringLiteral("bob")));
    ASSERT_FALSE(cache->userDao()->selectUserByUserId(2).isNull());
    database->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pageCountOf(database) + 1));
    const TextMessage huge(1, 1, 1, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
        QString(300000, QLatin1Char('x')), TextMessageProperties(), 1, 1);
    EXPECT_THROW(cache->textMessageDao()->insertTextMessage(huge), DataLayerException);
    ASSERT_FALSE(database->isInTransaction());
    database->exec("PRAGMA max_page_count = 1000000");

    test_support::LogCapture capture;
    cache->roomDao()->insertOrReplaceRoom(Room(2, RoomType::Public, "room 2", RoomProperties(), 1, 1));
    EXPECT_TRUE(
        capture.contains(QtCriticalMsg, "The transaction was rolled back by the database before its COMMIT"));
    EXPECT_TRUE(cache->userDao()->selectUserByUserId(2).isNull());
    EXPECT_FALSE(cache->roomDao()->selectRoomByRoomId(2).isNull());
    EXPECT_TRUE(database->isInTransaction());
    cache->roomDao()->insertOrReplaceRoom(Room(3, RoomType::Public, "room 3", RoomProperties(), 1, 1));
    EXPECT_EQ(committedValue(path, "SELECT COUNT(*) FROM ROOM"), 1);

    test_support::runEventLoopUntil([database] { return !database->isInTransaction(); }, 30000);
    EXPECT_EQ(committedValue(path, "SELECT COUNT(*) FROM ROOM"), 3);
    EXPECT_EQ(committedValue(path, "SELECT COUNT(*) FROM USER"), 1);
    EXPECT_EQ(capture.linesContaining("rolled back").size(), 1);
}

// A snapshot saved in a turn whose transaction the database lost: its first write reports the
// loss, so the snapshot is made from emptied caches and holds none of the lost rows.
TEST(StorageCacheRollbackTest, SnapshotSavedAfterTheDatabaseDroppedTheTurnHoldsNoLostRows)
{
    test_support::TemporaryFolder folder;
    const QString path = folder.filePath("storage.sqlite");
    {
        auto *storage = new StorageImpl(path);
        SQLiteDatabase *database = storage->database();
        database->exec("CREATE TABLE B (X BLOB)");
        auto cache = std::make_unique<StorageCacheImpl>(storage, nullptr);
        cache->userDao()->insertOrReplaceUser(rollbackUser(1, QStringLiteral("ann")));
        test_support::LogCapture capture;
        database->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pageCountOf(database) + 1));
        EXPECT_THROW(database->exec("INSERT INTO B VALUES (zeroblob(100000))"), DataLayerException);
        ASSERT_FALSE(database->isInTransaction());
        database->exec("PRAGMA max_page_count = 1000000");

        cache->saveCache();
        EXPECT_TRUE(capture.contains(QtCriticalMsg, "rolled back by the database before its COMMIT"));
        EXPECT_FALSE(capture.contains("The snapshot is not kept"));
        EXPECT_TRUE(cache->userDao()->selectUserByUserId(1).isNull());
        EXPECT_EQ(cache->localDataItemDao()
                      ->selectLocalDataItemsByDataType(LocalDataItemDataType::StorageCache, -1)
                      .size(),
            1);
    }
    StorageImpl storage(path);
    EXPECT_TRUE(storage.userDao()->selectUserByUserId(1).isNull());
}

} // namespace
