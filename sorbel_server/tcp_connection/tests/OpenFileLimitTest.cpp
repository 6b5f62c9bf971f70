/*
 * Lowers this process's real soft limit on open files, checks that raising it reaches the hard
 * limit, then restores it.
 */
#include "OpenFileLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

TEST(OpenFileLimitTest, RaisesTheSoftLimitToTheHardLimit)
{
    rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    // Only the soft limit drops, as an unprivileged process could not raise a lowered hard limit
    // again.
    lowered.rlim_cur = qMin<rlim_t>(before.rlim_max, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    ASSERT_EQ(OpenFileLimit::current(), qint64(lowered.rlim_cur));

    qint64 limit = 0;
    EXPECT_TRUE(OpenFileLimit::raiseToHardLimit(&limit));
    rlimit after {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
    if (after.rlim_cur != RLIM_INFINITY) {
        EXPECT_EQ(limit, qint64(after.rlim_cur));
        EXPECT_EQ(OpenFileLimit::current(), limit);
    }
    setrlimit(RLIMIT_NOFILE, &before);
}
