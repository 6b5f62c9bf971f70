#include "CountingTableDaos.h"

#include "impl/UserToRoomRelationCache.h"

#include <gtest/gtest.h>

using storage_cache_impl::UserToRoomRelationCache;

namespace {

UserToRoomRelation relation(qint64 userId, qint64 roomId, bool hidden = false)
{
    UserToRoomRelationProperties properties;
    properties.m_personalRoomPermissions.item(0)
        = hidden ? PermissionState::Denied : PermissionState::Inherited;
    return UserToRoomRelation(userId, roomId, properties);
}

// Users 1 and 2 share room 10; user 1 is also in room 20 with user 3; user 4 is alone in room
// 40; user 5 has no room.
class UserToRoomRelationCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto &[userId, roomId] : {std::pair(1, 10), {2, 10}, {1, 20}, {3, 20}, {4, 40}})
            m_table.m_rows.insert(relation(userId, roomId));
    }

    counting_daos::MembershipTable m_table;
    UserToRoomRelationCache m_cache {&m_table};
};

} // namespace

TEST_F(UserToRoomRelationCacheTest, LoadsOnceAndAnswersFromMemory)
{
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserToRoomRelationCache[]"));
    EXPECT_EQ(m_cache.selectUserToRoomRelationsByUserId(1).roomIds(), FlatSet<qint64>({10, 20}));
    EXPECT_EQ(m_cache.selectUserToRoomRelationsByRoomId(20).userIds(), FlatSet<qint64>({1, 3}));
    EXPECT_TRUE(m_cache.selectUserToRoomRelationsByUserId(5).isEmpty());
    EXPECT_EQ(m_cache.selectAllUserToRoomRelations(), m_table.m_rows);
    EXPECT_EQ(m_cache.selectUserToRoomRelationByUserIdAndRoomId(3, 20), relation(3, 20));
    EXPECT_TRUE(m_cache.selectUserToRoomRelationByUserIdAndRoomId(3, 10).isNull());

    const UserToRoomRelationSet twoRooms = m_cache.selectUserToRoomRelationsByRoomIds({20, 10});
    const QList<UserToRoomRelation> expected
        = {relation(1, 10), relation(1, 20), relation(2, 10), relation(3, 20)};
    EXPECT_EQ(twoRooms.relations(), expected);
    EXPECT_EQ(m_table.m_calls, 1);
    EXPECT_EQ(m_cache.toString(),
        QStringLiteral(
            "UserToRoomRelationCache[m_bundlePtr->toString()=UserToRoomRelationBundle[m_all.size()=5]]"));
}

TEST_F(UserToRoomRelationCacheTest, CoMembers)
{
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 2, 3}));
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(3), FlatSet<qint64>({1, 3}));
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(4), FlatSet<qint64>({4}));
    // Unlike the table's own query, which answers the user alone.
    EXPECT_TRUE(m_cache.selectCoMemberUserIdsByUserId(5).isEmpty());
    EXPECT_EQ(m_table.m_calls, 1);
}

TEST_F(UserToRoomRelationCacheTest, CoMemberSetsAreRememberedUntilAMembershipChanges)
{
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(2), FlatSet<qint64>({1, 2}));
    // A user without memberships is answered from the index by user, and not remembered.
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(5), FlatSet<qint64>());
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(5), FlatSet<qint64>());
    EXPECT_EQ(m_cache.coMemberSetCount(), 1);
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(2), FlatSet<qint64>({1, 2}));
    EXPECT_EQ(m_cache.coMemberSetCount(), 1);

    // A membership elsewhere forgets every remembered set.
    m_cache.insertOrReplaceUserToRoomRelation(relation(5, 40));
    EXPECT_EQ(m_cache.coMemberSetCount(), 0);
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(5), FlatSet<qint64>({4, 5}));
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(2), FlatSet<qint64>({1, 2}));

    m_cache.deleteUserToRoomRelationByUserIdAndRoomId(1, 10);
    EXPECT_EQ(m_cache.coMemberSetCount(), 0);
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(2), FlatSet<qint64>({2}));
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 3}));
    EXPECT_EQ(m_table.m_calls, 3); // the load and two writes
}

TEST_F(UserToRoomRelationCacheTest, WritesUpdateEveryIndex)
{
    m_cache.selectAllUserToRoomRelations();
    m_cache.insertOrReplaceUserToRoomRelation(relation(2, 10, true));
    m_cache.insertOrReplaceUserToRoomRelation(relation(2, 20));
    m_cache.deleteUserToRoomRelationByUserIdAndRoomId(4, 40);
    EXPECT_EQ(m_cache.selectAllUserToRoomRelations(), m_table.m_rows);
    EXPECT_EQ(m_cache.selectUserToRoomRelationByUserIdAndRoomId(2, 10), relation(2, 10, true));
    EXPECT_EQ(m_cache.selectUserToRoomRelationsByUserId(2).relations(),
        QList<UserToRoomRelation>({relation(2, 10, true), relation(2, 20)}));
    EXPECT_EQ(m_cache.selectUserToRoomRelationsByRoomId(10).relations(),
        QList<UserToRoomRelation>({relation(1, 10), relation(2, 10, true)}));
    EXPECT_TRUE(m_cache.selectUserToRoomRelationsByRoomId(40).isEmpty());
    EXPECT_EQ(m_table.m_calls, 4);
}

TEST_F(UserToRoomRelationCacheTest, ClearAndFailures)
{
    m_cache.selectCoMemberUserIdsByUserId(1);
    m_cache.clear();
    EXPECT_FALSE(m_cache.isLoaded());
    EXPECT_EQ(m_cache.coMemberSetCount(), 0);

    m_table.m_failing = true;
    EXPECT_THROW(m_cache.selectCoMemberUserIdsByUserId(1), DataLayerException);
    EXPECT_FALSE(m_cache.isLoaded());
    EXPECT_EQ(m_cache.coMemberSetCount(), 0);

    m_table.m_failing = false;
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 2, 3}));
    m_table.m_failing = true;
    EXPECT_THROW(m_cache.insertOrReplaceUserToRoomRelation(relation(5, 10)), DataLayerException);
    EXPECT_THROW(m_cache.deleteUserToRoomRelationByUserIdAndRoomId(2, 10), DataLayerException);
    // Nothing changed, not even the remembered co-members.
    EXPECT_EQ(m_cache.coMemberSetCount(), 1);
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 2, 3}));
    EXPECT_EQ(m_cache.selectAllUserToRoomRelations().size(), 5);
    EXPECT_EQ(m_table.m_calls, 5); // two loads, a failed load and two failed writes
}

TEST_F(UserToRoomRelationCacheTest, RememberedCoMemberSetsAreBounded)
{
    // Room of user 1: {1, 2, 3} costs 4, user 3: {1, 3} costs 3, user 4: {4} costs 2.
    UserToRoomRelationCache cache(&m_table, 8);
    EXPECT_EQ(cache.selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 2, 3}));
    EXPECT_EQ(cache.selectCoMemberUserIdsByUserId(3), FlatSet<qint64>({1, 3}));
    EXPECT_EQ(cache.coMemberSetCount(), 2);
    // 4 + 3 + 2 passes 8: the remembered sets are forgotten before user 4's is kept.
    EXPECT_EQ(cache.selectCoMemberUserIdsByUserId(4), FlatSet<qint64>({4}));
    EXPECT_EQ(cache.coMemberSetCount(), 1);
    EXPECT_EQ(cache.selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 2, 3}));
    EXPECT_EQ(cache.coMemberSetCount(), 2);

    // A set above the bound on its own is answered but never kept.
    UserToRoomRelationCache tiny(&m_table, 3);
    EXPECT_EQ(tiny.selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 2, 3}));
    EXPECT_EQ(tiny.coMemberSetCount(), 0);
    EXPECT_EQ(tiny.selectCoMemberUserIdsByUserId(3), FlatSet<qint64>({1, 3}));
    EXPECT_EQ(tiny.coMemberSetCount(), 1);
}
