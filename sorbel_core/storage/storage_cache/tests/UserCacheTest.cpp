#include "CountingTableDaos.h"

#include "impl/UserCache.h"

#include <gtest/gtest.h>

#include <limits>

using storage_cache_impl::UserCache;

namespace {

User cachedUser(qint64 userId, const QString &userName, bool isAdmin = false)
{
    return User(userId, userName, QString(), UserStatus::Active, isAdmin, UserProperties(), 1000, 1000);
}

class UserCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_table.m_rows.insert(3, cachedUser(3, QStringLiteral("carol"), true));
        m_table.m_rows.insert(5, cachedUser(5, QStringLiteral("A")));
        m_table.m_rows.insert(8, cachedUser(8, QStringLiteral("root"), true));
    }

    counting_daos::UserTable m_table;
    UserCache m_cache {&m_table};
};

} // namespace

// A user asked for by id or by name is read alone and kept; the whole table is read once, by
// what asks for every user, and everything is answered from memory afterwards.
TEST_F(UserCacheTest, ReadsAUserAloneUntilEveryUserIsAskedFor)
{
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserCache[0]"));
    EXPECT_EQ(m_cache.selectUserByUserId(5).userName(), QStringLiteral("A"));
    EXPECT_EQ(m_cache.selectUserByUserId(5).userName(), QStringLiteral("A"));
    EXPECT_EQ(m_cache.selectUserByUserName(QStringLiteral("A")).userId(), 5);
    EXPECT_EQ(m_table.m_calls, 1);
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserCache[1]"));
    EXPECT_FALSE(m_cache.isLoaded());

    // A user that is not there is asked for again: nothing says it will not come.
    EXPECT_TRUE(m_cache.selectUserByUserId(4).isNull());
    EXPECT_TRUE(m_cache.selectUserByUserName(QStringLiteral("nobody")).isNull());
    EXPECT_EQ(m_table.m_calls, 3);

    EXPECT_EQ(m_cache.selectAllUsers().userIds(), FlatSet<qint64>({3, 5, 8}));
    EXPECT_TRUE(m_cache.isLoaded());
    EXPECT_EQ(m_cache.selectUserByUserName(QStringLiteral("carol")).userId(), 3);
    EXPECT_TRUE(m_cache.selectUserByUserId(4).isNull());
    EXPECT_TRUE(m_cache.selectUserByUserName(QStringLiteral("nobody")).isNull());
    EXPECT_EQ(m_cache.selectUsersByIsAdmin(true).userIds(), FlatSet<qint64>({3, 8}));
    EXPECT_EQ(m_cache.selectUsersByIsAdmin(false).userIds(), FlatSet<qint64>({5}));
    EXPECT_TRUE(m_cache.hasAnyUser());
    EXPECT_EQ(m_cache.selectUsersAfterUserId(3, 1).userIds(), FlatSet<qint64>({5}));
    EXPECT_EQ(m_table.m_calls, 4);
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserCache[3]"));
}

// A peek answers from what the cache holds and otherwise reads the user without keeping it, so
// that a look at many users once leaves the cache as it was; a user held answers without a read.
TEST_F(UserCacheTest, APeekReadsAUserWithoutKeepingIt)
{
    EXPECT_EQ(m_cache.peekUserByUserId(5).userName(), QStringLiteral("A"));
    EXPECT_EQ(m_cache.peekUserByUserId(5).userName(), QStringLiteral("A"));
    EXPECT_TRUE(m_cache.peekUserByUserId(4).isNull());
    EXPECT_EQ(m_table.m_calls, 3);
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserCache[0]"));

    EXPECT_EQ(m_cache.selectUserByUserId(5).userName(), QStringLiteral("A"));
    EXPECT_EQ(m_cache.peekUserByUserId(5).userName(), QStringLiteral("A"));
    EXPECT_EQ(m_table.m_calls, 4);
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserCache[1]"));
}

// The administrators are read together, once, without the other users.
TEST_F(UserCacheTest, AdministratorsAreReadTogetherOnce)
{
    EXPECT_EQ(m_cache.selectUserByUserId(8).userName(), QStringLiteral("root"));
    EXPECT_EQ(m_cache.selectUsersByIsAdmin(true).userIds(), FlatSet<qint64>({3, 8}));
    EXPECT_EQ(m_cache.selectUsersByIsAdmin(true).userIds(), FlatSet<qint64>({3, 8}));
    EXPECT_EQ(m_cache.selectUserByUserName(QStringLiteral("carol")).userId(), 3);
    EXPECT_EQ(m_table.m_calls, 2);
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserCache[2]"));
    EXPECT_FALSE(m_cache.isLoaded());
}

// A walk in slices reads each user once, keeps what it read and sees the writes made between
// its slices; at the table's end every user is held. Users read alone before the walk reached
// them are not held twice.
TEST_F(UserCacheTest, AWalkInSlicesFillsTheCache)
{
    m_table.m_rows.insert(10, cachedUser(10, QStringLiteral("late")));
    EXPECT_EQ(m_cache.selectUserByUserId(8).userName(), QStringLiteral("root"));
    // A walk from below every id takes the cache's own walk on.
    EXPECT_EQ(m_cache.selectUsersAfterUserId(std::numeric_limits<qint64>::min(), 2).userIds(),
        FlatSet<qint64>({3, 5}));
    EXPECT_FALSE(m_cache.isLoaded());
    m_cache.insertOrReplaceUser(cachedUser(4, QStringLiteral("four")));
    m_cache.deleteUserByUserId(10);
    m_cache.insertOrReplaceUser(cachedUser(8, QStringLiteral("renamed"), true));
    const int callsBefore = m_table.m_calls;
    // From memory as far as the walk has come, then on from where it stopped.
    EXPECT_EQ(m_cache.selectUsersAfterUserId(3, 2).userIds(), FlatSet<qint64>({4, 5}));
    EXPECT_EQ(m_table.m_calls, callsBefore);
    EXPECT_FALSE(m_cache.loadNextSlice(1));
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserCache[4]"));
    EXPECT_TRUE(m_cache.loadNextSlice(1));
    EXPECT_EQ(m_table.m_calls, callsBefore + 2);
    EXPECT_EQ(m_cache.selectAllUsers().userIds(), FlatSet<qint64>({3, 4, 5, 8}));
    EXPECT_EQ(m_cache.selectUserByUserName(QStringLiteral("renamed")).userId(), 8);
    EXPECT_TRUE(m_cache.selectUserByUserName(QStringLiteral("root")).isNull());
    EXPECT_TRUE(m_cache.selectUserByUserName(QStringLiteral("late")).isNull());
    EXPECT_EQ(m_cache.selectUsersByIsAdmin(true).userIds(), FlatSet<qint64>({3, 8}));
    EXPECT_EQ(m_table.m_calls, callsBefore + 2);
}

TEST_F(UserCacheTest, WhetherAnyUserExistsReadsAtMostOnce)
{
    EXPECT_TRUE(m_cache.hasAnyUser());
    EXPECT_EQ(m_table.m_calls, 1);
    EXPECT_FALSE(m_cache.isLoaded());
    m_cache.selectUserByUserId(3);
    EXPECT_TRUE(m_cache.hasAnyUser());
    EXPECT_EQ(m_table.m_calls, 2);

    counting_daos::UserTable emptyTable;
    UserCache emptyCache(&emptyTable);
    EXPECT_FALSE(emptyCache.hasAnyUser());
    emptyCache.insertOrReplaceUser(cachedUser(1, QStringLiteral("first")));
    EXPECT_TRUE(emptyCache.hasAnyUser());
    EXPECT_EQ(emptyTable.m_calls, 2);
}

TEST_F(UserCacheTest, NamesAreCaseSensitive)
{
    EXPECT_TRUE(m_cache.selectUserByUserName(QStringLiteral("Carol")).isNull());
    EXPECT_TRUE(m_cache.selectUserByUserName(QStringLiteral("a")).isNull());
    EXPECT_EQ(m_cache.selectUserByUserName(QStringLiteral("A")).userId(), 5);
}

TEST_F(UserCacheTest, NextIdDoesNotLoad)
{
    EXPECT_EQ(m_cache.nextUserId(), 1);
    EXPECT_FALSE(m_cache.isLoaded());
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserCache[0]"));
    EXPECT_EQ(m_table.m_calls, 1);
}

TEST_F(UserCacheTest, RenameDropsTheOldName)
{
    m_cache.selectAllUsers();
    m_cache.insertOrReplaceUser(cachedUser(5, QStringLiteral("B")));
    EXPECT_EQ(m_table.m_rows.value(5).userName(), QStringLiteral("B"));
    EXPECT_TRUE(m_cache.selectUserByUserName(QStringLiteral("A")).isNull());
    EXPECT_EQ(m_cache.selectUserByUserName(QStringLiteral("B")).userId(), 5);
    EXPECT_EQ(m_cache.selectAllUsers().size(), 3);
    EXPECT_EQ(m_table.m_calls, 2);

    // The old name may be taken by another cachedUser afterwards.
    m_cache.insertOrReplaceUser(cachedUser(9, QStringLiteral("A")));
    EXPECT_EQ(m_cache.selectUserByUserName(QStringLiteral("A")).userId(), 9);
    EXPECT_EQ(m_cache.selectUserByUserName(QStringLiteral("B")).userId(), 5);
}

// The administrators follow every change: granted, withdrawn, renamed, deleted.
TEST_F(UserCacheTest, AdministratorsFollowEveryChange)
{
    EXPECT_EQ(m_cache.selectUsersByIsAdmin(true).userIds(), FlatSet<qint64>({3, 8}));
    m_cache.insertOrReplaceUser(cachedUser(5, QStringLiteral("A"), true));
    m_cache.insertOrReplaceUser(cachedUser(3, QStringLiteral("renamed"), true));
    m_cache.insertOrReplaceUser(cachedUser(8, QStringLiteral("C")));
    EXPECT_EQ(m_cache.selectUsersByIsAdmin(true).userIds(), FlatSet<qint64>({3, 5}));
    EXPECT_EQ(m_cache.selectUsersByIsAdmin(true).userByUserId(3).userName(), QStringLiteral("renamed"));
    EXPECT_EQ(m_cache.selectUsersByIsAdmin(false).userIds(), FlatSet<qint64>({8}));
    m_cache.deleteUserByUserId(5);
    EXPECT_EQ(m_cache.selectUsersByIsAdmin(true).userIds(), FlatSet<qint64>({3}));
}

TEST_F(UserCacheTest, DeleteForgetsIdAndName)
{
    m_cache.deleteUserByUserId(5);
    EXPECT_TRUE(m_cache.selectUserByUserId(5).isNull());
    EXPECT_TRUE(m_cache.selectUserByUserName(QStringLiteral("A")).isNull());
    EXPECT_EQ(m_cache.selectAllUsers().userIds(), FlatSet<qint64>({3, 8}));
    // The delete, the two reads that find nothing, then the load (which already misses user 5).
    EXPECT_EQ(m_table.m_calls, 4);

    m_cache.deleteUserByUserId(42);
    EXPECT_EQ(m_cache.selectAllUsers().size(), 2);
}

TEST_F(UserCacheTest, AWriteReadsNothingAndSeesItself)
{
    m_cache.insertOrReplaceUser(cachedUser(10, QStringLiteral("new")));
    EXPECT_FALSE(m_cache.isLoaded());
    EXPECT_EQ(m_cache.selectUserByUserName(QStringLiteral("new")).userId(), 10);
    EXPECT_EQ(m_cache.selectUserByUserId(10).userName(), QStringLiteral("new"));
    EXPECT_EQ(m_table.m_calls, 1);
    EXPECT_EQ(m_cache.selectAllUsers().size(), 4);
    EXPECT_EQ(m_table.m_calls, 2);
}

TEST_F(UserCacheTest, ClearReloads)
{
    m_cache.selectAllUsers();
    m_table.m_rows.insert(12, cachedUser(12, QStringLiteral("outside")));
    EXPECT_TRUE(m_cache.selectUserByUserId(12).isNull());
    m_cache.clear();
    EXPECT_FALSE(m_cache.isLoaded());
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserCache[0]"));
    EXPECT_EQ(m_cache.selectUserByUserName(QStringLiteral("outside")).userId(), 12);
    EXPECT_EQ(m_table.m_calls, 2);
    EXPECT_EQ(m_cache.selectAllUsers().size(), 4);
}

// What a clear forgets is freed a slice at a time, the users held by one-by-one reads and by the
// walk alike, while copies handed out before stay whole.
TEST_F(UserCacheTest, ClearFreesWhatItHeldInSlices)
{
    m_table.m_rows.insert(12, cachedUser(12, QStringLiteral("outside")));
    EXPECT_FALSE(m_cache.loadNextSlice(2));
    const User held = m_cache.selectUserByUserId(12);
    m_cache.selectUserByUserId(8);
    m_cache.clear();
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserCache[0]"));
    EXPECT_EQ(m_cache.retiredUserCount(), 4);

    EXPECT_FALSE(m_cache.releaseRetiredSlice(1));
    EXPECT_EQ(m_cache.retiredUserCount(), 2) << "one user of each kind per slice";
    EXPECT_FALSE(m_cache.releaseRetiredSlice(1));
    EXPECT_EQ(m_cache.retiredUserCount(), 0);
    EXPECT_FALSE(m_cache.releaseRetiredSlice(1)) << "the names go a slice at a time as well";
    EXPECT_TRUE(m_cache.releaseRetiredSlice(1));
    EXPECT_EQ(held.userName(), QStringLiteral("outside"));

    // A second clear before the first is freed sets aside its own.
    m_cache.selectAllUsers();
    m_cache.clear();
    m_cache.selectUserByUserId(5);
    m_cache.clear();
    EXPECT_EQ(m_cache.retiredUserCount(), 5);
    EXPECT_FALSE(m_cache.releaseRetiredSlice(10));
    EXPECT_EQ(m_cache.retiredUserCount(), 1);
    EXPECT_TRUE(m_cache.releaseRetiredSlice(10));
    EXPECT_EQ(m_cache.selectUserByUserName(QStringLiteral("A")).userId(), 5);
}

TEST_F(UserCacheTest, FailuresLeaveTheMemoryAsItWas)
{
    m_table.m_failing = true;
    EXPECT_THROW(m_cache.selectUserByUserId(3), DataLayerException);
    EXPECT_FALSE(m_cache.isLoaded());

    m_table.m_failing = false;
    m_cache.selectAllUsers();
    m_table.m_failing = true;
    EXPECT_THROW(m_cache.insertOrReplaceUser(cachedUser(5, QStringLiteral("B"))), DataLayerException);
    EXPECT_THROW(m_cache.deleteUserByUserId(3), DataLayerException);
    EXPECT_EQ(m_cache.selectUserByUserName(QStringLiteral("A")).userId(), 5);
    EXPECT_EQ(m_cache.selectUserByUserId(3).userName(), QStringLiteral("carol"));
    EXPECT_EQ(m_cache.selectAllUsers().size(), 3);
}
