/*
 * Tests the room cache against an in-memory table that counts its calls and can be told to fail.
 * The counts show when the cache goes to the table: one load serves all later reads, while writes
 * and new ids go there each time. With the failure switch on, the tests check that a refused write
 * or load leaves the cache as it was.
 */
#include "CountingTableDaos.h"

#include "impl/RoomCache.h"

#include <gtest/gtest.h>

using storage_cache_impl::RoomCache;

namespace {

Room room(qint64 roomId, const QString &roomName)
{
    return Room(roomId, RoomType::Public, roomName, RoomProperties(), 1000, 1000);
}

class RoomCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_table.m_rows.insert(2, room(2, QStringLiteral("two")));
        m_table.m_rows.insert(7, room(7, QStringLiteral("seven")));
    }

    counting_daos::RoomTable m_table;
    // The cache is built before SetUp() adds the rows, which works because it loads only at the
    // first request.
    RoomCache m_cache {&m_table};
};

} // namespace

TEST_F(RoomCacheTest, LoadsOnceAndAnswersMissesFromMemory)
{
    EXPECT_EQ(m_cache.toString(), QStringLiteral("RoomCache[]"));
    EXPECT_EQ(m_cache.selectRoomByRoomId(7).roomName(), QStringLiteral("seven"));
    // Room 3 is absent, yet the count stays at one: once the rooms are loaded, a miss needs no
    // second look at the table.
    EXPECT_TRUE(m_cache.selectRoomByRoomId(3).isNull());
    EXPECT_EQ(m_cache.selectAllRooms().roomIds(), FlatSet<qint64>({2, 7}));
    EXPECT_EQ(m_table.m_calls, 1);
    EXPECT_EQ(m_cache.toString(), QStringLiteral("RoomCache[m_roomSetPtr->size()=2]"));

    // With rooms 2 and 7 in memory the answer is still the table's own, at the cost of one more
    // call.
    EXPECT_EQ(m_cache.nextRoomId(), 1);
    EXPECT_EQ(m_table.m_calls, 2);
}

TEST_F(RoomCacheTest, WritesGoToTheDatabaseFirst)
{
    m_cache.insertOrReplaceRoom(room(5, QStringLiteral("five")));
    m_cache.insertOrReplaceRoom(room(7, QStringLiteral("renamed")));
    m_cache.deleteRoomByRoomId(2);
    EXPECT_EQ(m_table.m_calls, 4); // three writes and one load
    EXPECT_EQ(m_cache.selectAllRooms(), RoomSet(m_table.m_rows.values()));
    EXPECT_EQ(m_cache.selectRoomByRoomId(7).roomName(), QStringLiteral("renamed"));

    m_table.m_failing = true;
    EXPECT_THROW(m_cache.insertOrReplaceRoom(room(9, QStringLiteral("nine"))), DataLayerException);
    EXPECT_THROW(m_cache.deleteRoomByRoomId(5), DataLayerException);
    // The table is still failing, so these answers can only come from memory.
    EXPECT_TRUE(m_cache.selectRoomByRoomId(9).isNull());
    EXPECT_FALSE(m_cache.selectRoomByRoomId(5).isNull());
}

TEST_F(RoomCacheTest, ClearAndFailedLoadLeaveItUnloaded)
{
    m_cache.selectAllRooms();
    m_cache.clear();
    EXPECT_EQ(m_cache.toString(), QStringLiteral("RoomCache[]"));
    m_table.m_failing = true;
    EXPECT_THROW(m_cache.selectAllRooms(), DataLayerException);
    EXPECT_FALSE(m_cache.isLoaded());
    m_table.m_failing = false;
    EXPECT_EQ(m_cache.selectAllRooms().size(), 2);
    // The first load, the failed one and the reload; a call that throws counts too.
    EXPECT_EQ(m_table.m_calls, 3);
}
