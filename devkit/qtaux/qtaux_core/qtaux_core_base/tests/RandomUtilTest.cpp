/*
 * Checks random bytes and random yes-or-no draws: sizes and edge probabilities exactly, the spread
 * of values by counting over many draws. The tests set no seed, so the counts are held to bands
 * wide enough that chance alone practically never fails them.
 */
#include <gtest/gtest.h>

#include "prime/RandomUtil.h"

#include <QSet>

#include <cmath>
#include <limits>

TEST(RandomUtil, RandomBytesHaveTheAskedSizeAndDiffer)
{
    EXPECT_TRUE(RandomUtil::randomBytes(0).isEmpty());
    EXPECT_TRUE(RandomUtil::randomBytes(-3).isEmpty());
    for (const int size : {1, 3, 4, 5, 16, 32, 1001}) {
        EXPECT_EQ(RandomUtil::randomBytes(size).size(), size);
    }
    QSet<QByteArray> tokens;
    for (int i = 0; i < 100; ++i) {
        tokens.insert(RandomUtil::randomBytes(16));
    }
    EXPECT_EQ(tokens.size(), 100);
    // Every byte value position is used: not only the low bits of each byte.
    QByteArray many = RandomUtil::randomBytes(4096);
    int highBits = 0;
    for (const char byte : many) {
        highBits += (uchar(byte) & 0x80) ? 1 : 0;
    }
    // For 4096 even bits the mean is 2048 and the standard deviation 32, so both limits lie about
    // 17 deviations away.
    EXPECT_GT(highBits, 1500);
    EXPECT_LT(highBits, 2600);
}

TEST(RandomUtil, ChanceAtTheEdges)
{
    // Repeated because a single draw could give the right answer by luck; NaN must count as no
    // chance.
    for (int i = 0; i < 1000; ++i) {
        EXPECT_FALSE(RandomUtil::chance(0));
        EXPECT_FALSE(RandomUtil::chance(-0.5));
        EXPECT_FALSE(RandomUtil::chance(std::numeric_limits<double>::quiet_NaN()));
        EXPECT_TRUE(RandomUtil::chance(1));
        EXPECT_TRUE(RandomUtil::chance(1.5));
    }
}

TEST(RandomUtil, ChanceFollowsTheProbability)
{
    int hits = 0;
    for (int i = 0; i < 10000; ++i) {
        hits += RandomUtil::chance(0.25) ? 1 : 0;
    }
    // Mean 2500, standard deviation about 43.
    EXPECT_GT(hits, 2200);
    EXPECT_LT(hits, 2800);
}
