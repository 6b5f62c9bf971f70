#include "SQLiteDatabase.h"
#include "StorageImpl.h"
#include "User.h"
#include "UserDao.h"
#include "impl/StorageCacheImpl.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <memory>

using storage_cache_impl::StorageCacheImpl;

namespace {

User user(qint64 userId, const QString &userName)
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

    cache->userDao()->insertOrReplaceUser(user(1, QStringLiteral("ann")));
    test_support::runEventLoopUntil([database] { return !database->isInTransaction(); }, 2000);
    ASSERT_FALSE(cache->userDao()->selectUserByUserId(1).isNull());

    test_support::LogCapture capture;
    cache->userDao()->insertOrReplaceUser(user(2, QStringLiteral("bob")));
    // Another write of the same turn that only COMMIT can refuse.
    database->exec("INSERT INTO C VALUES (1, 99)");
    EXPECT_FALSE(cache->userDao()->selectUserByUserId(2).isNull());
    test_support::runEventLoopUntil([database] { return !database->isInTransaction(); }, 2000);

    EXPECT_TRUE(capture.contains(QtCriticalMsg, "COMMIT failed"));
    EXPECT_TRUE(cache->userDao()->selectUserByUserId(2).isNull());
    EXPECT_TRUE(cache->userDao()->selectUserByUserName(QStringLiteral("bob")).isNull());
    EXPECT_FALSE(cache->userDao()->selectUserByUserId(1).isNull());
}

} // namespace
