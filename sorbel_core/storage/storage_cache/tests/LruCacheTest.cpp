/*
 * Tests a cache that drops the least recently used entry when it holds too many entries or, if
 * given a weigher, too many bytes. Recency is tracked with stamps from a counter that caches of
 * the same value type share, and the tests read it through nextStamp(). Most cases fill a cache in
 * a known order, touch some entries, force an eviction and check which ids are left.
 */
#include "impl/LruCache.h"

#include "Attachment.h"
#include "TextMessage.h"

#include <gtest/gtest.h>

#include <QString>

using storage_cache_impl::LruCache;

namespace {

TextMessage lruMessage(qint64 textMessageId, const QString &text = QStringLiteral("hello"))
{
    return TextMessage(textMessageId, 1, 1, 0, TextMessageType::Regular, TextMarkupType::TextPlain, text,
        TextMessageProperties(), 1000, 1000);
}

// Inserts ids first..last in ascending order.
void insertRange(LruCache<TextMessage> *cache, qint64 first, qint64 last)
{
    // The order matters to the tests: the lowest id becomes the oldest entry and is the first to
    // be evicted.
    for (qint64 id = first; id <= last; ++id)
        cache->insert(id, lruMessage(id));
}

} // namespace

TEST(LruCacheTest, InsertBeyondCapacityEvictsTheOldest)
{
    LruCache<TextMessage> cache(10240);
    // One entry more than the cache can hold, so exactly id 1 has to go.
    insertRange(&cache, 1, 10241);
    EXPECT_EQ(cache.size(), 10240);
    EXPECT_FALSE(cache.contains(1));
    // ASSERT ends the test at the first missing id instead of reporting thousands of them.
    for (qint64 id = 2; id <= 10241; ++id)
        ASSERT_TRUE(cache.contains(id)) << id;
}

TEST(LruCacheTest, ReadRefreshesAndContainmentTestDoesNot)
{
    {
        LruCache<TextMessage> cache(10240);
        insertRange(&cache, 1, 10240);
        // Reading id 1 makes it the newest, which leaves id 2 as the oldest when the next insert
        // needs room.
        EXPECT_EQ(cache.value(1).textMessageId(), 1);
        cache.insert(10241, lruMessage(10241));
        EXPECT_TRUE(cache.contains(1));
        EXPECT_FALSE(cache.contains(2));
    }
    {
        LruCache<TextMessage> cache(10240);
        insertRange(&cache, 1, 10240);
        // The same setup with contains() in place of value(): id 1 stays the oldest and is
        // evicted.
        EXPECT_TRUE(cache.contains(1));
        cache.insert(10241, lruMessage(10241));
        EXPECT_FALSE(cache.contains(1));
        EXPECT_TRUE(cache.contains(2));
    }
}

TEST(LruCacheTest, ReinsertReplacesAndRefreshes)
{
    LruCache<TextMessage> cache(3);
    insertRange(&cache, 1, 3);
    // The order from oldest to newest is now 2, 3, 1, so inserting id 4 evicts id 2.
    cache.insert(1, lruMessage(1, QStringLiteral("edited")));
    EXPECT_EQ(cache.size(), 3);
    cache.insert(4, lruMessage(4));
    EXPECT_TRUE(cache.contains(1));
    EXPECT_FALSE(cache.contains(2));
    EXPECT_EQ(cache.value(1).text(), QStringLiteral("edited"));
}

TEST(LruCacheTest, MissesAndRemovalsTakeNoStamp)
{
    LruCache<TextMessage> cache(2);
    insertRange(&cache, 1, 2);
    // nextStamp() only looks at the counter; the comparison below relies on the call itself not
    // advancing it.
    const qint64 stampBefore = LruCache<TextMessage>::nextStamp();
    EXPECT_TRUE(cache.value(99).isNull());
    cache.remove(99);
    EXPECT_TRUE(cache.contains(1));
    EXPECT_EQ(LruCache<TextMessage>::nextStamp(), stampBefore);
    cache.insert(3, lruMessage(3));
    EXPECT_FALSE(cache.contains(1)); // still the oldest

    cache.remove(2);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_TRUE(cache.value(2).isNull());
}

TEST(LruCacheTest, ClearForgetsEntriesButNotTheStampCounter)
{
    LruCache<TextMessage> cache;
    // The capacity of a cache built without arguments.
    EXPECT_EQ(cache.capacity(), 1024);
    insertRange(&cache, 1, 5);
    const qint64 stampBeforeClear = LruCache<TextMessage>::nextStamp();
    cache.clear();
    EXPECT_EQ(cache.size(), 0);
    EXPECT_FALSE(cache.contains(3));
    cache.insert(7, lruMessage(7));
    // Just the one insert after the clear: clearing neither takes a stamp nor restarts the
    // counter.
    EXPECT_EQ(LruCache<TextMessage>::nextStamp(), stampBeforeClear + 1);
    EXPECT_EQ(cache.value(7).textMessageId(), 7);
}

TEST(LruCacheTest, EachValueTypeCountsItsOwnStamps)
{
    LruCache<TextMessage> messages(10240);
    LruCache<Attachment> attachments;
    const qint64 messageStamp = LruCache<TextMessage>::nextStamp();
    const qint64 attachmentStamp = LruCache<Attachment>::nextStamp();
    attachments.insert(1, Attachment());
    attachments.value(1);
    // One stamp for the insert and one for the read that found its entry.
    EXPECT_EQ(LruCache<Attachment>::nextStamp(), attachmentStamp + 2);
    EXPECT_EQ(LruCache<TextMessage>::nextStamp(), messageStamp);

    // Two caches of one type share the counter.
    LruCache<TextMessage> otherMessages(10);
    messages.insert(1, lruMessage(1));
    otherMessages.insert(1, lruMessage(1));
    // One insert in each of the two message caches adds up to 2 on the shared counter.
    EXPECT_EQ(LruCache<TextMessage>::nextStamp(), messageStamp + 2);
}

TEST(LruCacheTest, ShrinkingTheCapacityEvictsTheOldest)
{
    LruCache<TextMessage> cache(4);
    insertRange(&cache, 1, 4);
    // The order becomes 2, 3, 4, 1, so shrinking to two entries drops 2 and 3.
    cache.value(1);
    cache.setCapacity(2);
    EXPECT_EQ(cache.size(), 2);
    EXPECT_TRUE(cache.contains(1));
    EXPECT_TRUE(cache.contains(4));
}

namespace {

// Weighs a message by the length of its text alone.
qint64 weighByTextLength(const TextMessage &textMessage)
{
    // QString::size() counts UTF-16 code units, so each letter in the test strings weighs 1.
    return textMessage.text().size();
}

} // namespace

TEST(LruCacheTest, TheByteBudgetEvictsTheOldestAndRefusesWhatAloneExceedsIt)
{
    // Room for 100 entries but only 10 bytes, so the byte budget alone decides what is evicted
    // here.
    LruCache<TextMessage> cache(100, 10, &weighByTextLength);
    cache.insert(1, lruMessage(1, QStringLiteral("aaaa")));
    cache.insert(2, lruMessage(2, QStringLiteral("bbbb")));
    cache.value(1);
    cache.insert(3, lruMessage(3, QStringLiteral("cccc"))); // 12 bytes: 2 is the oldest
    EXPECT_EQ(cache.bytes(), 8);
    EXPECT_TRUE(cache.contains(1));
    EXPECT_FALSE(cache.contains(2));
    EXPECT_TRUE(cache.contains(3));

    // Replacing an entry counts only its new weight.
    cache.insert(3, lruMessage(3, QStringLiteral("cccccc")));
    // 4 for id 1 plus 6 for id 3. Reaching the budget exactly is allowed and evicts nothing.
    EXPECT_EQ(cache.bytes(), 10);
    EXPECT_EQ(cache.size(), 2);

    // A value heavier than the whole budget is not kept, and evicts nothing; its older entry goes.
    cache.insert(1, lruMessage(1, QStringLiteral("xxxxxxxxxxx")));
    EXPECT_FALSE(cache.contains(1));
    EXPECT_TRUE(cache.contains(3));
    // The 4 bytes of the old entry for id 1 are given back, which leaves the 6 of id 3.
    EXPECT_EQ(cache.bytes(), 6);

    cache.remove(3);
    EXPECT_EQ(cache.bytes(), 0);
    cache.insert(4, lruMessage(4, QStringLiteral("dd")));
    cache.clear();
    // Clearing resets the byte sum along with the entries; a leftover sum would make later inserts
    // evict too early.
    EXPECT_EQ(cache.bytes(), 0);
}
