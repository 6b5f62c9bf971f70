/*
 * Pins the arithmetic of the ping score and the rules of the ping time lists. The score tests
 * check the mean, the mean step between neighbouring times and the limits of 16 bits. The list
 * tests check the length limit, taking the tail, and the print form.
 */
#include <gtest/gtest.h>

#include "PingScore.h"
#include "PingTimes.h"

TEST(PingScoreTest, ExamplesOfTheScore)
{
    // Latency is the mean: 10, 30, 20 give 60 / 3 = 20. Jitter is the mean absolute step: (20 +
    // 10) / 2 = 15. A single time has no step, so its jitter is 0, and 10, 11 show the fraction
    // dropped, 10.5 becoming 10.
    struct Case
    {
        QList<qint16> times;
        qint16 latency;
        qint16 jitter;
    };
    const Case cases[] = {
        {{10, 30, 20}, 20, 15},
        {{25}, 25, 0},
        {{}, 0, 0},
        {{10, 11}, 10, 1},
        {{-5, 5}, 0, 10},
    };
    for (const Case &c : cases) {
        const PingScore score = PingScore::fromPingTimes(c.times);
        // The list size in the message helps to find the failing row.
        EXPECT_EQ(score.latencyInMillis(), c.latency) << c.times.size();
        EXPECT_EQ(score.jitterInMillis(), c.jitter) << c.times.size();
    }
    EXPECT_EQ(PingScore::fromPingTimes({10, 30, 20}).toString(),
        QStringLiteral("PingScore[m_latencyInMillis=20, m_jitterInMillis=15]"));
}

TEST(PingScoreTest, ExtremeTimesAreClampedNotWrapped)
{
    // Consecutive differences of 65535 do not fit 16 bits: the jitter saturates.
    const PingScore score = PingScore::fromPingTimes({32767, -32768, 32767});
    EXPECT_EQ(score.jitterInMillis(), 32767);
    // The sum is 32767 - 32768 + 32767 = 32766, and a third of it is 10922.
    EXPECT_EQ(score.latencyInMillis(), 10922);

    // A long history cannot overflow the sums.
    const QList<qint16> many(100000, 32767);
    EXPECT_EQ(PingScore::fromPingTimes(many).latencyInMillis(), 32767);

    // The constructor takes wider integers and limits both to the 16-bit range.
    EXPECT_EQ(PingScore(70000, -70000).latencyInMillis(), 32767);
    EXPECT_EQ(PingScore(70000, -70000).jitterInMillis(), -32768);
    EXPECT_EQ(PingScore(12, 3).latencyInMillis(), 12);
}

TEST(PingTimesTest, AppendKeepsTheNewest64AndClamps)
{
    QList<qint16> times;
    for (int i = 0; i < 64; ++i) {
        appendPingTime(times, i);
    }
    EXPECT_EQ(times.size(), 64);
    appendPingTime(times, 100);
    EXPECT_EQ(times.size(), 64);
    // The list held 0 to 63; the 65th time pushed out the 0 at the front.
    EXPECT_EQ(times.first(), 1);
    EXPECT_EQ(times.last(), 100);

    appendPingTime(times, 40000);
    EXPECT_EQ(times.last(), 32767);
    appendPingTime(times, -40000);
    EXPECT_EQ(times.last(), -32768);
}

TEST(PingTimesTest, LastPingTimes)
{
    const QList<qint16> times = {1, 2, 3, 4};
    EXPECT_EQ(lastPingTimes(times, 2), QList<qint16>({3, 4}));
    // Asking for more than there is gives the whole list; 0 and negative counts give an empty one.
    EXPECT_EQ(lastPingTimes(times, 10), times);
    EXPECT_TRUE(lastPingTimes(times, 0).isEmpty());
    EXPECT_TRUE(lastPingTimes(times, -1).isEmpty());
    EXPECT_TRUE(lastPingTimes({}, 3).isEmpty());
}

TEST(PingTimesTest, PrintFormListsSessionsInInsertionOrder)
{
    PingTimes pingTimes;
    pingTimes.insert(7, {12, 15, 11});
    pingTimes.insert(3, {});
    pingTimes.insert(7, {40, 38});
    // Key 3 went in second but prints first: the entries are ordered by key. Both entries of key 7
    // are kept, and these two stand in the order they were inserted.
    EXPECT_EQ(pingTimes.toString(), QStringLiteral("PingTimes[3={}, 7={12,15,11}, 7={40,38}]"));
    EXPECT_EQ(PingTimes().toString(), QStringLiteral("PingTimes[]"));
}
