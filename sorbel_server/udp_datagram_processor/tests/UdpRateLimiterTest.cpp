#include "impl/UdpRateLimiter.h"

#include <gtest/gtest.h>

using udp_datagram_processor_impl::UdpRateLimiter;

namespace {

constexpr qint64 rateLimiterTestMillis = 1000000;

int rateLimiterTestAcquired(UdpRateLimiter &limiter, qint64 nowNanos, qint64 perSecond, int attempts)
{
    int acquired = 0;
    for (int i = 0; i < attempts; ++i)
        acquired += limiter.tryAcquire(nowNanos, perSecond) ? 1 : 0;
    return acquired;
}

} // namespace

TEST(UdpRateLimiterTest, LetsOneSecondsWorthThroughAtOnceAndThenTheRate)
{
    for (const qint64 perSecond : {1, 20, 200}) {
        SCOPED_TRACE(testing::Message() << perSecond << " per second");
        UdpRateLimiter limiter;
        const qint64 start = 0;
        // A burst of one second's worth, and no more.
        EXPECT_EQ(rateLimiterTestAcquired(limiter, start, perSecond, 1000), perSecond);
        // Half a second later, half a second's worth (rounded down).
        EXPECT_EQ(rateLimiterTestAcquired(limiter, start + 500 * rateLimiterTestMillis, perSecond, 1000),
            perSecond / 2);
        // A long quiet spell saves up no more than one second's worth.
        const qint64 later = start + 60000 * rateLimiterTestMillis;
        EXPECT_EQ(rateLimiterTestAcquired(limiter, later, perSecond, 1000), perSecond);
        // A steady flood every millisecond for ten seconds gets the rate.
        int acquired = 0;
        for (qint64 ms = 1; ms <= 10000; ++ms)
            acquired += rateLimiterTestAcquired(limiter, later + ms * rateLimiterTestMillis, perSecond, 1);
        EXPECT_EQ(acquired, 10 * perSecond);
    }
}
