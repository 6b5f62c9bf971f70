/*
 * Tests a cache that keeps, for each room, a map from message id to last modified time. The cache
 * loads a room through a query method of a fake data-access object, and the tests read the fake's
 * query counter to tell a load from an answer out of memory. A write takes two steps, as it would
 * in the cache's owner: the fake is changed first, and then the cache is told through onInserted,
 * onUpdated or onDeleted.
 */
#include "impl/IdToLastModifiedCache.h"

#include "TextMessage.h"

#include "exceptions/DataLayerException.h"

#include <gtest/gtest.h>

#include <QHash>

namespace {

// Only the id, the room and the last modified time vary, as these are what the fake stores in its
// maps.
TextMessage message(qint64 textMessageId, qint64 roomId, qint64 lastModifiedUtcMillis)
{
    return TextMessage(textMessageId, 1, roomId, 0, TextMessageType::Regular, TextMarkupType::TextPlain,
        QStringLiteral("text"), TextMessageProperties(), 1, lastModifiedUtcMillis);
}

// Holds rooms' maps as the database would and counts the queries; can be told to fail.
class CountingMapDao
{
public:
    EntityIdToLastModifiedMap selectTextMessageIdToLastModifiedMapByRoomId(qint64 roomId)
    {
        // Counted before the failure check, so a failed query shows in the counter too.
        ++m_queryCount;
        if (m_failing)
            throw DataLayerException(QStringLiteral("CountingMapDao"), QStringLiteral("disk I/O error"));
        // A room without messages gives an empty map, and value() adds no entry for it.
        return m_mapsByRoomId.value(roomId);
    }

    // What a write through the owner does to the database.
    void store(const TextMessage &textMessage)
    {
        m_mapsByRoomId[textMessage.roomId()].insert(
            textMessage.textMessageId(), textMessage.lastModifiedUtcMillis());
    }
    void erase(const TextMessage &textMessage)
    {
        m_mapsByRoomId[textMessage.roomId()].remove(textMessage.textMessageId());
    }

    int m_queryCount = 0;
    bool m_failing = false;
    QHash<qint64, EntityIdToLastModifiedMap> m_mapsByRoomId;
};

using MessageMapCache = storage_cache_impl::IdToLastModifiedCache<TextMessage, CountingMapDao,
    &CountingMapDao::selectTextMessageIdToLastModifiedMapByRoomId, &TextMessage::textMessageId>;

class IdToLastModifiedCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Room 7 gets ids 1 to 30 with times 101 to 130, so id 10 has time 110. Room 8 holds only
        // id 31 with time 500.
        for (qint64 id = 1; id <= 30; ++id)
            m_dao.store(message(id, 7, 100 + id));
        m_dao.store(message(31, 8, 500));
    }

    void insert(const TextMessage &textMessage)
    {
        m_dao.store(textMessage);
        m_cache.onInserted(textMessage);
    }

    CountingMapDao m_dao;
    // Declared after m_dao because it takes its address; members are destroyed in reverse order,
    // so the pointer stays valid for the cache's whole life.
    MessageMapCache m_cache {&m_dao};
};

} // namespace

TEST_F(IdToLastModifiedCacheTest, LoadsEachRoomOnce)
{
    EXPECT_EQ(m_cache.mapByRoomId(7).size(), 30);
    EXPECT_EQ(m_dao.m_queryCount, 1);
    EXPECT_EQ(m_cache.mapByRoomId(7), m_dao.m_mapsByRoomId.value(7));
    EXPECT_EQ(m_dao.m_queryCount, 1);

    // An empty room is loaded (and remembered) like any other.
    EXPECT_TRUE(m_cache.mapByRoomId(99).isEmpty());
    EXPECT_TRUE(m_cache.mapByRoomId(99).isEmpty());
    // One query for room 7 and one for room 99. The size below counts rooms and not messages, so
    // the empty room is included.
    EXPECT_EQ(m_dao.m_queryCount, 2);
    EXPECT_EQ(m_cache.size(), 2);
}

TEST_F(IdToLastModifiedCacheTest, RangeIsCutFromTheWholeRoom)
{
    const EntityIdToLastModifiedMap range = m_cache.mapByRoomIdAndIdRange(7, EntityIdRange(10, 20));
    // Both ends belong to the range: 10 to 20 gives 11 ids.
    EXPECT_EQ(range.entityIds(), FlatSet<qint64>({10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
    EXPECT_EQ(range.value(10), 110);
    EXPECT_EQ(m_dao.m_queryCount, 1);
    // Needs no further query, which shows that the range request loaded all 30 entries and not
    // just the 11 it returned.
    EXPECT_EQ(m_cache.mapByRoomId(7).size(), 30);
    EXPECT_EQ(m_dao.m_queryCount, 1);
}

TEST_F(IdToLastModifiedCacheTest, WritesKeepLoadedRoomsCurrent)
{
    // Loads the room first, because the cache applies writes only to rooms it already holds.
    m_cache.mapByRoomId(7);
    insert(message(50, 7, 1000));
    EXPECT_EQ(m_cache.mapByRoomId(7).value(50), 1000);

    const TextMessage updated = message(50, 7, 2000);
    m_dao.store(updated);
    // The new state comes first and the old one second.
    m_cache.onUpdated(updated, message(50, 7, 1000));
    EXPECT_EQ(m_cache.mapByRoomId(7).value(50), 2000);

    m_dao.erase(updated);
    m_cache.onDeleted(updated);
    EXPECT_FALSE(m_cache.mapByRoomId(7).contains(50));
    EXPECT_EQ(m_cache.mapByRoomId(7), m_dao.m_mapsByRoomId.value(7));
    // Still the single query from the start: the insert, update and delete were applied to the
    // loaded map in place.
    EXPECT_EQ(m_dao.m_queryCount, 1);
}

TEST_F(IdToLastModifiedCacheTest, UpdateMovesAnEntryBetweenLoadedRooms)
{
    m_cache.mapByRoomId(7);
    m_cache.mapByRoomId(8);
    const TextMessage moved = message(5, 8, 900);
    // The fake is left unchanged on purpose, so the entry in room 8 can only come from this call.
    // The old message names room 7, where the entry has to disappear.
    m_cache.onUpdated(moved, message(5, 7, 105));
    EXPECT_FALSE(m_cache.mapByRoomId(7).contains(5));
    EXPECT_EQ(m_cache.mapByRoomId(8).value(5), 900);
}

TEST_F(IdToLastModifiedCacheTest, WritesLeaveRoomsThatAreNotLoadedAlone)
{
    insert(message(60, 9, 3000));
    m_cache.onDeleted(message(31, 8, 500));
    m_cache.onUpdated(message(1, 7, 5), message(1, 7, 101));
    // None of the three notifications loaded a room, not even in part; a partly filled room would
    // later be taken for a complete one.
    EXPECT_EQ(m_cache.size(), 0);
    EXPECT_EQ(m_dao.m_queryCount, 0);

    // A later request reads the room with the new message from the database.
    EXPECT_EQ(m_cache.mapByRoomId(9).value(60), 3000);
    EXPECT_EQ(m_dao.m_queryCount, 1);
}

TEST_F(IdToLastModifiedCacheTest, ClearForgetsEveryRoom)
{
    m_cache.mapByRoomId(7);
    m_cache.mapByRoomId(8);
    m_cache.clear();
    EXPECT_EQ(m_cache.size(), 0);
    EXPECT_FALSE(m_cache.isRoomLoaded(7));
    m_cache.mapByRoomId(7);
    // Rooms 7 and 8 before the clear, and room 7 once more after it.
    EXPECT_EQ(m_dao.m_queryCount, 3);
}

TEST_F(IdToLastModifiedCacheTest, FailedLoadLeavesTheRoomNotLoaded)
{
    m_dao.m_failing = true;
    // A range request has to load the room as well, so it meets the failure.
    EXPECT_THROW(m_cache.mapByRoomIdAndIdRange(7, EntityIdRange(1, 5)), DataLayerException);
    EXPECT_FALSE(m_cache.isRoomLoaded(7));
    EXPECT_EQ(m_cache.size(), 0);

    m_dao.m_failing = false;
    EXPECT_EQ(m_cache.mapByRoomId(7).size(), 30);
    // The failed attempt and the successful retry count as one query each.
    EXPECT_EQ(m_dao.m_queryCount, 2);
}
