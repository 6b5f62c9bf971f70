/*
 * Checks the parsers against fixed texts with results worked out by hand, then the readers against
 * the running host, where only relations between the values can be expected. At 100 ticks per
 * second one tick is 100,000 intervals, which is the factor in most expected times.
 */
#include "impl/HostResourceCounters.h"

#include <gtest/gtest.h>

using namespace system_info_kit_impl::HostResourceCounters;

TEST(HostResourceCountersTest, SystemTimesCountIdleAsKernelTime)
{
    // user nice system idle iowait irq softirq steal guest guest_nice, at 100 ticks per second.
    SystemTimes times;
    ASSERT_TRUE(parseSystemTimes("cpu  100 20 30 400 50 6 7 8 9 10\ncpu0 1 2 3 4\n", 100, &times));
    // User and nice, 100 + 20; the guest columns 9 and 10 must not be added.
    EXPECT_EQ(times.user, 120 * 100'000);
    // Idle and iowait, 400 + 50.
    EXPECT_EQ(times.idle, 450 * 100'000);
    EXPECT_EQ(times.kernel, (30 + 6 + 7 + 8 + 450) * 100'000);

    // Old kernels give fewer columns.
    ASSERT_TRUE(parseSystemTimes("cpu 1 2 3 4\n", 250, &times));
    // At 250 ticks per second one tick is 40,000 intervals. The missing iowait column counts as
    // zero, so idle is the fourth column alone.
    EXPECT_EQ(times.user, 3 * 40'000);
    EXPECT_EQ(times.idle, 4 * 40'000);

    EXPECT_FALSE(parseSystemTimes("", 100, &times));
    EXPECT_FALSE(parseSystemTimes("intr 1 2 3 4 5\n", 100, &times));
    // One unreadable column refuses the whole line.
    EXPECT_FALSE(parseSystemTimes("cpu 1 x 3 4\n", 100, &times));
}

TEST(HostResourceCountersTest, ExecutionTimesAreFoundBehindAnyCommandName)
{
    // utime and stime are the 14th and 15th fields; the command name may hold ") (" and spaces.
    const QByteArray stat
        = "4242 (odd) (name x) S 1 4242 4242 0 -1 4194304 100 0 0 0 250 75 0 0 20 0 3 0 1 2 3\n";
    ExecutionTimes times;
    ASSERT_TRUE(parseExecutionTimes(stat, 100, &times));
    EXPECT_EQ(times.user, 250 * 100'000);
    EXPECT_EQ(times.kernel, 75 * 100'000);

    // Only four fields follow the last parenthesis, fewer than the thirteen needed to reach stime.
    EXPECT_FALSE(parseExecutionTimes("4242 (short) S 1 2 3\n", 100, &times));
    EXPECT_FALSE(parseExecutionTimes("no parenthesis", 100, &times));
}

TEST(HostResourceCountersTest, MemoryStatusPrefersAvailableMemory)
{
    MemoryStatus status;
    ASSERT_TRUE(parseMemoryStatus("MemTotal:       16000 kB\nMemFree:  1000 kB\nMemAvailable:   8000 kB\n"
                                  "Buffers: 500 kB\nCached: 2000 kB\n",
        &status));
    EXPECT_EQ(status.totalPhysical, 16000 * 1024);
    EXPECT_EQ(status.availablePhysical, 8000 * 1024);

    ASSERT_TRUE(parseMemoryStatus(
        "MemTotal: 16000 kB\nMemFree: 1000 kB\nBuffers: 500 kB\nCached: 2000 kB\n", &status));
    // Without MemAvailable the sum of free memory, buffers and cache stands in: 1000 + 500 + 2000.
    EXPECT_EQ(status.availablePhysical, 3500 * 1024);

    // The total has no substitute, so a text without it is refused.
    EXPECT_FALSE(parseMemoryStatus("MemFree: 1000 kB\n", &status));
}

TEST(HostResourceCountersTest, CountersOfThisHostCanBeRead)
{
    SystemTimes system;
    ASSERT_TRUE(getSystemTimes(&system));
    EXPECT_GT(system.kernel + system.user, 0);
    // Holds because kernel time includes idle time.
    EXPECT_LE(system.idle, system.kernel);

    ExecutionTimes process;
    EXPECT_TRUE(getProcessTimes(&process));
    ExecutionTimes thread;
    EXPECT_TRUE(getThreadTimes(mainThreadId(), &thread));
    EXPECT_FALSE(getThreadTimes(0, &thread));

    MemoryStatus memory;
    ASSERT_TRUE(globalMemoryStatusEx(&memory));
    EXPECT_GT(memory.totalPhysical, 0);
    qint64 workingSet = 0;
    ASSERT_TRUE(getProcessMemoryInfo(&workingSet));
    EXPECT_GT(workingSet, 0);
}
