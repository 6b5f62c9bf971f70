/*
 * Checks counters that keep, per key, the number of additions and a 64-bit total, listed by
 * largest total first. The list holds pointers to the counters, which must stay usable while more
 * keys are added.
 */
#include <gtest/gtest.h>

#include "prime/KeyCounters.h"

#include <limits>

TEST(KeyCounters, AddsCountAndTotalPerKey)
{
    KeyCounters counters;
    counters.add(7, 1000000);
    counters.add(7, 2500000);
    counters.add(7, 0);
    const QList<const KeyCounter *> sorted = counters.sortedCounters();
    ASSERT_EQ(sorted.size(), 1);
    EXPECT_EQ(sorted[0]->key(), 7);
    EXPECT_EQ(sorted[0]->count(), 3);
    EXPECT_EQ(sorted[0]->total(), 3500000);
    // 3,500,000 / 1,000,000 gives 3; the rest is dropped. Adding 0 still raised the count.
    EXPECT_EQ(sorted[0]->totalMilliseconds(), 3);
}

TEST(KeyCounters, TotalMillisecondsTruncateTowardZero)
{
    KeyCounter counter(1);
    counter.add(-1500000);
    // -1.5 becomes -1, where rounding down would give -2.
    EXPECT_EQ(counter.totalMilliseconds(), -1);
    EXPECT_EQ(counter.count(), 1);
}

TEST(KeyCounters, SortsByTotalLargestFirst)
{
    KeyCounters counters;
    EXPECT_TRUE(counters.sortedCounters().isEmpty());
    counters.add(1, 5);
    counters.add(2, 9);
    counters.add(3, 7);
    QList<int> keys;
    for (const KeyCounter *counter : counters.sortedCounters()) {
        keys.append(counter->key());
    }
    EXPECT_EQ(keys, (QList<int> {2, 3, 1}));
}

TEST(KeyCounters, PointersSurviveLaterAdditionsAndClearStartsAgain)
{
    KeyCounters counters;
    counters.add(1, 10);
    // Kept across 998 new keys, so storage that moves its counters when it grows would break this.
    const KeyCounter *first = counters.sortedCounters().first();
    for (int key = 2; key < 1000; ++key) {
        counters.add(key, 1);
    }
    EXPECT_EQ(first->key(), 1);
    EXPECT_EQ(first->total(), 10);

    counters.clear();
    EXPECT_TRUE(counters.sortedCounters().isEmpty());
    counters.add(1, 4);
    ASSERT_EQ(counters.sortedCounters().size(), 1);
    EXPECT_EQ(counters.sortedCounters().first()->count(), 1);
    EXPECT_EQ(counters.sortedCounters().first()->total(), 4);
}

TEST(KeyCounters, TotalsSaturateInsteadOfWrapping)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    KeyCounter large(1);
    large.add(max - 1);
    large.add(5);
    EXPECT_EQ(large.total(), max);
    large.add(1);
    EXPECT_EQ(large.total(), max);
    // Saturation does not stick: the excess is forgotten and counting goes on from max, giving max
    // - 10.
    large.add(-10);
    EXPECT_EQ(large.total(), max - 10);
    EXPECT_EQ(large.count(), 4);

    KeyCounter small(2);
    small.add(min + 1);
    small.add(-2);
    EXPECT_EQ(small.total(), min);

    // A saturated counter still sorts first.
    KeyCounters counters;
    // Wrapped round, max + max would be -2 and put key 1 last.
    counters.add(1, max);
    counters.add(1, max);
    counters.add(2, max - 1);
    EXPECT_EQ(counters.sortedCounters().first()->key(), 1);
}
