#include "CountingTableDaos.h"

#include "impl/UserToRoomRelationCache.h"

#include <gtest/gtest.h>

#include <limits>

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

// The walk reads each membership once, a bounded slice per call; every read is answered from
// memory once it has reached the table's end.
TEST_F(UserToRoomRelationCacheTest, AWalkInSlicesFillsTheCache)
{
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserToRoomRelationCache[]"));
    for (const bool isLast : {false, false, true}) {
        const qsizetype rowsBefore = m_table.m_rowsRead;
        EXPECT_EQ(m_cache.loadNextSlice(2), isLast);
        EXPECT_LE(m_table.m_rowsRead - rowsBefore, 2) << "a slice read more than its rows";
    }
    EXPECT_TRUE(m_cache.isLoaded());
    EXPECT_EQ(m_table.m_rowsRead, 5);
    EXPECT_TRUE(m_cache.loadNextSlice(2));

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
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 2, 3}));
    EXPECT_EQ(m_table.m_calls, 3);
    EXPECT_EQ(m_cache.toString(),
        QStringLiteral(
            "UserToRoomRelationCache[m_bundlePtr->toString()=UserToRoomRelationBundle[m_all.size()=5]]"));
}

// A cache that has read nothing, one halfway through its walk and one that holds every
// membership give the same answers: what memory does not hold yet is asked of the table, and
// each such question asks for the walk to go on.
TEST_F(UserToRoomRelationCacheTest, AnswersAreTheSameBeforeDuringAndAfterTheWalk)
{
    int loadsWanted = 0;
    UserToRoomRelationCache cold(&m_table);
    UserToRoomRelationCache begun(&m_table);
    UserToRoomRelationCache half(&m_table);
    for (UserToRoomRelationCache *cache : {&cold, &begun, &half})
        cache->setLoadWantedHandler([&loadsWanted] { ++loadsWanted; });
    // Through (1, 10): user 1 is held in part.
    EXPECT_FALSE(begun.loadNextSlice(1));
    // Through (2, 10): user 1 is held whole, and user 2, whose walk may not have ended.
    EXPECT_FALSE(half.loadNextSlice(3));
    m_cache.selectAllUserToRoomRelations();
    ASSERT_TRUE(m_cache.isLoaded());

    for (UserToRoomRelationCache *cache : {&cold, &begun, &half}) {
        SCOPED_TRACE(cache == &cold ? "cold" : cache == &begun ? "begun" : "half");
        for (const qint64 id : {1, 2, 3, 4, 5, 10, 20, 40}) {
            EXPECT_EQ(
                cache->selectUserToRoomRelationsByUserId(id), m_cache.selectUserToRoomRelationsByUserId(id))
                << id;
            EXPECT_EQ(
                cache->selectUserToRoomRelationsByRoomId(id), m_cache.selectUserToRoomRelationsByRoomId(id))
                << id;
            EXPECT_EQ(cache->selectCoMemberUserIdsByUserId(id), m_cache.selectCoMemberUserIdsByUserId(id))
                << id;
            EXPECT_EQ(cache->selectMemberCountByRoomId(id), m_cache.selectMemberCountByRoomId(id)) << id;
            EXPECT_EQ(
                cache->selectCoMemberUserIdsAfter(id, 1, 1), m_cache.selectCoMemberUserIdsAfter(id, 1, 1))
                << id;
            for (const qint64 otherId : {1, 2, 3, 4, 5})
                EXPECT_EQ(cache->selectIsCoMember(id, otherId), m_cache.selectIsCoMember(id, otherId))
                    << id << " " << otherId;
            for (const qint64 roomId : {10, 20, 40}) {
                EXPECT_EQ(cache->selectUserToRoomRelationByUserIdAndRoomId(id, roomId),
                    m_cache.selectUserToRoomRelationByUserIdAndRoomId(id, roomId))
                    << id << " " << roomId;
            }
        }
        EXPECT_EQ(cache->selectUserToRoomRelationsByRoomIds({10, 40}),
            m_cache.selectUserToRoomRelationsByRoomIds({10, 40}));
        EXPECT_FALSE(cache->isLoaded());
    }
    EXPECT_GT(loadsWanted, 0);
    // Questions about user 1 and about (2, 10) were answered from the half walk's memory.
    const int calls = m_table.m_calls;
    const int loadsWantedBefore = loadsWanted;
    half.selectUserToRoomRelationsByUserId(1);
    half.selectUserToRoomRelationByUserIdAndRoomId(2, 10);
    half.selectUserToRoomRelationByUserIdAndRoomId(1, 30);
    EXPECT_EQ(m_table.m_calls, calls);
    EXPECT_EQ(loadsWanted, loadsWantedBefore);

    // Every membership asked for at once: the rest of the walk in one read.
    const qsizetype rowsBefore = m_table.m_rowsRead;
    EXPECT_EQ(half.selectAllUserToRoomRelations(), m_table.m_rows);
    EXPECT_EQ(m_table.m_rowsRead - rowsBefore, 2);
    EXPECT_EQ(cold.selectAllUserToRoomRelations(), m_table.m_rows);
    EXPECT_EQ(begun.selectAllUserToRoomRelations(), m_table.m_rows);
    EXPECT_TRUE(half.isLoaded() && cold.isLoaded() && begun.isLoaded());
}

// Writes made between the walk's slices are seen once: those behind the walk change the
// memory, those ahead of it are read by a later slice; the membership handler hears of every
// new and removed membership, not of a changed one.
TEST_F(UserToRoomRelationCacheTest, WritesDuringTheWalkAreSeenOnce)
{
    QList<qint64> changedUserIds;
    m_cache.setMembershipChangedHandler([&changedUserIds](qint64 userId) { changedUserIds.append(userId); });
    EXPECT_FALSE(m_cache.loadNextSlice(2)); // (1, 10) and (1, 20)
    m_cache.insertOrReplaceUserToRoomRelation(relation(1, 30)); // behind
    m_cache.insertOrReplaceUserToRoomRelation(relation(3, 10)); // ahead
    m_cache.deleteUserToRoomRelationByUserIdAndRoomId(1, 10); // behind
    m_cache.deleteUserToRoomRelationByUserIdAndRoomId(4, 40); // ahead
    m_cache.insertOrReplaceUserToRoomRelation(relation(1, 20, true)); // behind, changed
    m_cache.insertOrReplaceUserToRoomRelation(relation(2, 10, true)); // ahead, changed
    EXPECT_EQ(changedUserIds, (QList<qint64> {1, 3, 1, 4}));

    for (int slices = 0; slices < 5 && !m_cache.loadNextSlice(2); ++slices) { }
    ASSERT_TRUE(m_cache.isLoaded());
    EXPECT_EQ(m_cache.selectAllUserToRoomRelations(), m_table.m_rows);
    EXPECT_EQ(m_cache.selectUserToRoomRelationsByUserId(1).relations(),
        QList<UserToRoomRelation>({relation(1, 20, true), relation(1, 30)}));
    EXPECT_EQ(m_cache.selectUserToRoomRelationsByRoomId(10).relations(),
        QList<UserToRoomRelation>({relation(2, 10, true), relation(3, 10)}));
    EXPECT_TRUE(m_cache.selectUserToRoomRelationsByRoomId(40).isEmpty());
}

TEST_F(UserToRoomRelationCacheTest, CoMembers)
{
    m_cache.selectAllUserToRoomRelations();
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 2, 3}));
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(3), FlatSet<qint64>({1, 3}));
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(4), FlatSet<qint64>({4}));
    // Unlike the table's own query, which answers the user alone.
    EXPECT_TRUE(m_cache.selectCoMemberUserIdsByUserId(5).isEmpty());
    EXPECT_EQ(m_table.m_calls, 1);
}

TEST_F(UserToRoomRelationCacheTest, CoMemberSetsAreRememberedUntilAMembershipChanges)
{
    m_cache.selectAllUserToRoomRelations();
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
    m_cache.selectAllUserToRoomRelations();
    m_cache.selectCoMemberUserIdsByUserId(1);
    m_cache.clear();
    EXPECT_FALSE(m_cache.isLoaded());
    EXPECT_EQ(m_cache.coMemberSetCount(), 0);
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserToRoomRelationCache[]"));

    m_table.m_failing = true;
    EXPECT_THROW(m_cache.selectCoMemberUserIdsByUserId(1), DataLayerException);
    EXPECT_THROW(m_cache.loadNextSlice(2), DataLayerException);
    EXPECT_THROW(m_cache.selectAllUserToRoomRelations(), DataLayerException);
    EXPECT_FALSE(m_cache.isLoaded());
    EXPECT_EQ(m_cache.coMemberSetCount(), 0);
    EXPECT_EQ(m_cache.toString(), QStringLiteral("UserToRoomRelationCache[]"));

    m_table.m_failing = false;
    m_cache.selectAllUserToRoomRelations();
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 2, 3}));
    m_table.m_failing = true;
    EXPECT_THROW(m_cache.insertOrReplaceUserToRoomRelation(relation(5, 10)), DataLayerException);
    EXPECT_THROW(m_cache.deleteUserToRoomRelationByUserIdAndRoomId(2, 10), DataLayerException);
    // Nothing changed, not even the remembered co-members.
    EXPECT_EQ(m_cache.coMemberSetCount(), 1);
    EXPECT_EQ(m_cache.selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 2, 3}));
    EXPECT_EQ(m_cache.selectAllUserToRoomRelations().size(), 5);
    // Two whole reads, three failed reads and two failed writes.
    EXPECT_EQ(m_table.m_calls, 7);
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

// Whether two users share a room, a room's member count and the co-members a slice at a time
// come from the memberships held, without listing or remembering anybody's co-members, and agree
// with the whole co-member sets.
TEST_F(UserToRoomRelationCacheTest, CoMembersCanBeAskedAboutWithoutListingThem)
{
    // User 1 is in three overlapping rooms: 10 with users 1 to 500, 20 with the even users
    // from 250 to 900, 30 with users 1000 to 1100.
    m_table.m_rows = UserToRoomRelationSet();
    QList<UserToRoomRelation> rows;
    for (qint64 userId = 1; userId <= 500; ++userId)
        rows.append(relation(userId, 10));
    for (qint64 userId = 250; userId <= 900; userId += 2)
        rows.append(relation(userId, 20));
    for (qint64 userId = 1000; userId <= 1100; ++userId)
        rows.append(relation(userId, 30));
    rows.append(relation(1, 20));
    rows.append(relation(1, 30));
    rows.append(relation(2000, 40));
    m_table.m_rows = UserToRoomRelationSet(rows);
    m_cache.selectAllUserToRoomRelations();
    const int callsAfterLoad = m_table.m_calls;

    for (const qint64 userId : {1, 300, 1050, 2000, 3000}) {
        SCOPED_TRACE(userId);
        QList<qint64> walked;
        qint64 after = std::numeric_limits<qint64>::min();
        for (int slices = 0; slices < 1000; ++slices) {
            const FlatSet<qint64> slice = m_cache.selectCoMemberUserIdsAfter(userId, after, 7);
            EXPECT_LE(slice.size(), 7);
            walked.append(slice.values());
            if (slice.size() < 7)
                break;
            after = slice.values().constLast();
        }
        QList<qint64> sharing;
        for (const qint64 otherId : {1, 2, 251, 252, 901, 1000, 1101, 2000, 3000}) {
            if (m_cache.selectIsCoMember(userId, otherId))
                sharing.append(otherId);
        }
        qsizetype bound = 0;
        for (const qint64 roomId : m_cache.selectUserToRoomRelationsByUserId(userId).roomIds())
            bound += m_cache.selectMemberCountByRoomId(roomId);
        EXPECT_EQ(m_cache.coMemberSetCount(), 0) << "a whole co-member set was listed";

        const FlatSet<qint64> whole = m_cache.selectCoMemberUserIdsByUserId(userId);
        EXPECT_EQ(walked, whole.values());
        EXPECT_GE(bound, whole.size());
        QList<qint64> expectedSharing;
        for (const qint64 otherId : {1, 2, 251, 252, 901, 1000, 1101, 2000, 3000}) {
            if (whole.contains(otherId))
                expectedSharing.append(otherId);
        }
        EXPECT_EQ(sharing, expectedSharing);
        m_cache.clear();
        m_cache.selectAllUserToRoomRelations();
    }
    EXPECT_EQ(m_cache.selectCoMemberUserIdsAfter(1, 1050, 3).values(), (QList<qint64> {1051, 1052, 1053}));
    EXPECT_TRUE(m_cache.selectCoMemberUserIdsAfter(1, 1100, 3).isEmpty());
    EXPECT_TRUE(m_cache.selectCoMemberUserIdsAfter(1, 0, 0).isEmpty());
    // Besides the five reloads, nothing was asked of the table.
    EXPECT_EQ(m_table.m_calls, callsAfterLoad + 5);

    // The member counts follow the memberships.
    EXPECT_EQ(m_cache.selectMemberCountByRoomId(10), 500);
    EXPECT_EQ(m_cache.selectMemberCountByRoomId(20), 327);
    EXPECT_EQ(m_cache.selectMemberCountByRoomId(99), 0);
    EXPECT_TRUE(m_cache.selectIsCoMember(1, 900));
    m_cache.insertOrReplaceUserToRoomRelation(relation(2000, 10));
    m_cache.insertOrReplaceUserToRoomRelation(relation(3, 10, true));
    m_cache.deleteUserToRoomRelationByUserIdAndRoomId(1, 20);
    m_cache.deleteUserToRoomRelationByUserIdAndRoomId(1, 99);
    EXPECT_EQ(m_cache.selectMemberCountByRoomId(10), 501);
    EXPECT_EQ(m_cache.selectMemberCountByRoomId(20), 326);
    EXPECT_TRUE(m_cache.selectIsCoMember(2000, 3));
    EXPECT_FALSE(m_cache.selectIsCoMember(1, 900));
    for (const qint64 roomId : {10, 20, 30, 40})
        EXPECT_EQ(m_cache.selectMemberCountByRoomId(roomId),
            m_cache.selectUserToRoomRelationsByRoomId(roomId).size())
            << roomId;
}

// Before the walk has reached the table's end, a room's member count is counted on the table
// once and then kept up to date by the writes, so that what asks for it with every event does
// not count the room again.
TEST_F(UserToRoomRelationCacheTest, MemberCountsAreCountedOnceBeforeTheWalkEnds)
{
    EXPECT_EQ(m_cache.selectMemberCountByRoomId(10), 2);
    const int calls = m_table.m_calls;
    EXPECT_EQ(m_cache.selectMemberCountByRoomId(10), 2);
    EXPECT_EQ(m_table.m_calls, calls) << "the room was counted on the table again";

    m_cache.insertOrReplaceUserToRoomRelation(relation(3, 10)); // new
    m_cache.insertOrReplaceUserToRoomRelation(relation(3, 10, true)); // changed
    m_cache.deleteUserToRoomRelationByUserIdAndRoomId(1, 10); // removed
    m_cache.deleteUserToRoomRelationByUserIdAndRoomId(4, 10); // none
    const int callsAfterWrites = m_table.m_calls;
    EXPECT_EQ(m_cache.selectMemberCountByRoomId(10), 2);
    EXPECT_EQ(m_table.m_calls, callsAfterWrites);
    EXPECT_EQ(m_table.selectMemberCountByRoomId(10), 2);
    EXPECT_FALSE(m_cache.isLoaded());

    // A clear forgets the counts with everything else.
    m_table.m_rows.insert(relation(5, 10));
    m_cache.clear();
    EXPECT_EQ(m_cache.selectMemberCountByRoomId(10), 3);
}
