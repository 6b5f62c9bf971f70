#include "peers/PeerShareTable.h"

#include <gtest/gtest.h>

#include <QHostAddress>

#include <vector>

namespace {

using ShareTable = PeerShareTable<int>;
using WhenNoOther = ShareTable::WhenNoOtherGivesWay;

// 10.0.0.0 + number.
PeerKey shareTestKey(int number)
{
    return PeerKey(QHostAddress(quint32(0x0a000000U + quint32(number))));
}

// The table with the entries that gave way, in order.
struct ShareTestPool
{
    explicit ShareTestPool(int maxEntries)
        : table(maxEntries)
    { }

    ShareTable::Outcome insert(int keyNumber, int value, WhenNoOther whenNoOther = WhenNoOther::Refuse)
    {
        ShareTable::Id id = 0;
        const ShareTable::Outcome outcome = table.insert(
            shareTestKey(keyNumber), value, whenNoOther,
            [this](const PeerKey &key, int &evictedValue) {
                evicted.push_back({key, evictedValue});
            },
            &id);
        lastId = id;
        return outcome;
    }

    ShareTable table;
    std::vector<std::pair<PeerKey, int>> evicted;
    ShareTable::Id lastId = 0;
};

} // namespace

// One key holds at most an eighth; a full table gives way to a newcomer whose key holds less
// than the key that holds the most, and it is that key's oldest entry that goes. A key at its
// share is refused or replaces its own oldest, as the caller chooses.
TEST(PeerShareTableTest, AFullTableGivesWayToTheNewcomerFromTheKeyThatHoldsTheMost)
{
    ShareTestPool pool(16);
    ASSERT_EQ(pool.table.share(), 2);
    // Keys 1 to 8 take two places each, in key order: the table is full.
    for (int key = 1; key <= 8; ++key) {
        EXPECT_EQ(pool.insert(key, key * 100 + 1), ShareTable::Outcome::Inserted);
        EXPECT_EQ(pool.insert(key, key * 100 + 2), ShareTable::Outcome::Inserted);
    }
    ASSERT_TRUE(pool.table.isFull());
    // A third of key 1: at its share.
    EXPECT_EQ(pool.insert(1, 103), ShareTable::Outcome::RefusedAtShare);
    EXPECT_EQ(pool.lastId, 0U);
    EXPECT_TRUE(pool.evicted.empty());

    // Newcomers of key 9: the keys that reached two first give way, each its oldest entry.
    EXPECT_EQ(pool.insert(9, 901), ShareTable::Outcome::Inserted);
    EXPECT_EQ(pool.insert(9, 902), ShareTable::Outcome::Inserted);
    EXPECT_EQ(pool.insert(9, 903), ShareTable::Outcome::RefusedAtShare);
    const std::vector<std::pair<PeerKey, int>> expected = {{shareTestKey(1), 101}, {shareTestKey(2), 201}};
    EXPECT_EQ(pool.evicted, expected);
    EXPECT_EQ(pool.table.countOf(shareTestKey(1)), 1);
    EXPECT_EQ(pool.table.countOf(shareTestKey(2)), 1);
    EXPECT_EQ(pool.table.countOf(shareTestKey(3)), 2);
    EXPECT_EQ(pool.table.countOf(shareTestKey(9)), 2);
    EXPECT_EQ(pool.table.size(), 16);
    EXPECT_EQ(pool.table.evictions(), 2);

    // Key 9 replacing its own oldest instead.
    EXPECT_EQ(pool.insert(9, 903, WhenNoOther::ReplaceOwnOldest), ShareTable::Outcome::Inserted);
    EXPECT_EQ(pool.evicted.back(), std::make_pair(shareTestKey(9), 901));
    EXPECT_EQ(pool.table.countOf(shareTestKey(9)), 2);
    EXPECT_EQ(*pool.table.find(pool.lastId), 903);

    // Key 1 holds one, as few as any other key that holds less than its share: the next one
    // of key 1 takes key 3's oldest place.
    EXPECT_EQ(pool.insert(1, 104), ShareTable::Outcome::Inserted);
    EXPECT_EQ(pool.evicted.back(), std::make_pair(shareTestKey(3), 301));
}

// When every key holds as few as the newcomer's, nobody gives way: the newcomer is refused, or
// replaces its own oldest; a new key still takes the oldest place of a key that holds one.
TEST(PeerShareTableTest, NobodyGivesWayToAKeyThatHoldsAsManyAsTheMost)
{
    ShareTestPool pool(16);
    for (int key = 1; key <= 16; ++key) {
        EXPECT_EQ(pool.insert(key, key), ShareTable::Outcome::Inserted);
    }
    EXPECT_EQ(pool.insert(5, 55), ShareTable::Outcome::RefusedFull);
    EXPECT_TRUE(pool.evicted.empty());
    EXPECT_EQ(pool.insert(5, 55, WhenNoOther::ReplaceOwnOldest), ShareTable::Outcome::Inserted);
    EXPECT_EQ(pool.evicted.back(), std::make_pair(shareTestKey(5), 5));
    EXPECT_EQ(pool.table.countOf(shareTestKey(5)), 1);
    EXPECT_EQ(pool.insert(17, 17), ShareTable::Outcome::Inserted);
    EXPECT_EQ(pool.evicted.back(), std::make_pair(shareTestKey(1), 1));
    EXPECT_EQ(pool.table.countOf(shareTestKey(1)), 0);
    EXPECT_EQ(pool.table.size(), 16);
}

// Removal frees the place and the key's count; an entry that gave way is gone for its owner.
TEST(PeerShareTableTest, RemovalFreesThePlaceAndAnEvictedEntryIsGone)
{
    ShareTestPool pool(8);
    ASSERT_EQ(pool.table.share(), 1);
    std::vector<ShareTable::Id> ids;
    for (int key = 1; key <= 8; ++key) {
        pool.insert(key, key);
        ids.push_back(pool.lastId);
    }
    pool.insert(9, 9);
    ASSERT_EQ(pool.evicted.back(), std::make_pair(shareTestKey(1), 1));
    EXPECT_EQ(pool.table.find(ids[0]), nullptr);
    EXPECT_FALSE(pool.table.remove(ids[0]));
    int value = 0;
    EXPECT_TRUE(pool.table.remove(ids[1], &value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(pool.table.remove(ids[1]));
    EXPECT_EQ(pool.table.countOf(shareTestKey(2)), 0);
    EXPECT_EQ(pool.table.size(), 7);
    // A free place: nobody gives way.
    const size_t evictedBefore = pool.evicted.size();
    EXPECT_EQ(pool.insert(2, 22), ShareTable::Outcome::Inserted);
    EXPECT_EQ(pool.evicted.size(), evictedBefore);
}

// Whatever the table holds, a call visits one entry or key, and one more when an entry gives
// way: nothing walks the table.
TEST(PeerShareTableTest, NoCallScansTheTable)
{
    ShareTestPool pool(4096);
    std::vector<ShareTable::Id> ids;
    for (int key = 1; key <= 4096; ++key) {
        // 512 keys of eight entries each: the table is full.
        pool.insert(key % 512 + 1, key);
        ids.push_back(pool.lastId);
    }
    ASSERT_TRUE(pool.table.isFull());
    const qint64 before = pool.table.visits();
    int calls = 0;
    for (int i = 0; i < 1000; ++i) {
        // A new key each time (an entry gives way), a removal and a refused one of a full key.
        pool.insert(1000 + i, i);
        pool.table.remove(ids[size_t(i) * 4]);
        pool.insert(1, i);
        calls += 3;
    }
    EXPECT_GE(pool.table.evictions(), 1000);
    EXPECT_LE(pool.table.visits() - before, 2 * calls);
}
