#include "listener/HandshakeThreadLoad.h"
#include "test_support/ThreadNice.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <ctime>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

// Two threads whose demand the test sets, on a clock the test moves: every thread is busy only
// when each one's demand grew by at least nine tenths of the time between two readings; a
// thread that cannot be read, or readings too far apart, tell nothing (not busy).
TEST(HandshakeThreadLoadTest, EveryThreadIsBusyOnlyWhenEachRanOrWaitedNineTenthsOfTheTime)
{
    constexpr qint64 Sample = HandshakeThreadLoad::SampleMillis;
    struct Case
    {
        const char *name;
        // Demand each thread adds per SampleMillis, or -1: cannot be read.
        std::vector<qint64> added;
        // Time between the two readings.
        qint64 apart;
        bool isEveryBusy;
    };
    const std::vector<Case> cases = {
        {"both worked the whole time", {Sample, Sample}, Sample, true},
        {"both worked nine tenths of it", {Sample * 9 / 10, Sample * 9 / 10}, Sample, true},
        {"one worked less", {Sample, Sample * 8 / 10}, Sample, false},
        {"one idle", {Sample, 0}, Sample, false},
        {"one cannot be read", {Sample, -1}, Sample, false},
        {"readings too far apart", {Sample, Sample}, HandshakeThreadLoad::MaxSampleAgeMillis + 1, false},
        {"not yet a reading apart", {Sample, Sample}, Sample - 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qint64 now = 1000;
        std::vector<qint64> demand(c.added.size(), 0);
        HandshakeThreadLoad load(
            int(c.added.size()), [&now] { return now; },
            [&demand, &c](int thread) { return c.added[size_t(thread)] < 0 ? -1 : demand[size_t(thread)]; });
        // The first reading tells nothing yet.
        EXPECT_FALSE(load.isEveryThreadBusy());
        now += c.apart;
        for (size_t i = 0; i < demand.size(); ++i)
            demand[i] += qMax<qint64>(0, c.added[i]) * c.apart / Sample;
        EXPECT_EQ(load.isEveryThreadBusy(), c.isEveryBusy);
    }
}

// The system's figure of a real thread is what it ran and what it waited to run: over a spin, a
// thread that never blocks grows by all the time that passed (whatever a loaded machine let it
// run of it), and by at least the processor time it had; one blocked all along does not grow.
// Each is read while it is blocked, once its figures are final: the spinning one after it has
// measured its spin, the blocked one once the system shows it blocked.
TEST(HandshakeThreadLoadTest, TheSystemTellsASpinningThreadFromABlockedOne)
{
    std::atomic<qint64> spinningId {-1};
    std::atomic<qint64> blockedId {-1};
    constexpr qint64 SpinMillis = 500;
    // The spin as the spinning thread measured it: processor time and time passed, in ms.
    std::atomic<qint64> spunProcessorMillis {0};
    std::atomic<qint64> spunElapsedMillis {0};
    QSemaphore started;
    QSemaphore beginSpinning;
    QSemaphore spun;
    QSemaphore letGo;
    const auto millisOf = [](clockid_t clock) {
        timespec now {};
        ::clock_gettime(clock, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    std::unique_ptr<QThread> spinning(QThread::create([&] {
        spinningId = qint64(::syscall(SYS_gettid));
        started.release();
        beginSpinning.acquire();
        const qint64 elapsedBegin = millisOf(CLOCK_MONOTONIC);
        const qint64 processorBegin = millisOf(CLOCK_THREAD_CPUTIME_ID);
        qint64 processor = 0;
        while (processor < SpinMillis)
            processor = millisOf(CLOCK_THREAD_CPUTIME_ID) - processorBegin;
        spunElapsedMillis = millisOf(CLOCK_MONOTONIC) - elapsedBegin;
        spunProcessorMillis = processor;
        spun.release();
        letGo.acquire();
    }));
    std::unique_ptr<QThread> blocked(QThread::create([&] {
        blockedId = qint64(::syscall(SYS_gettid));
        started.release();
        letGo.acquire();
    }));
    spinning->start();
    blocked->start();
    started.acquire(2);
    const auto letThemGo = qScopeGuard([&] {
        beginSpinning.release();
        letGo.release(2);
        spinning->wait();
        blocked->wait();
    });
    ASSERT_TRUE(test_support::waitUntilThreadBlocked(long(blockedId.load())))
        << "the system never showed the blocked thread blocked";
    ASSERT_TRUE(test_support::waitUntilThreadBlocked(long(spinningId.load())))
        << "the system never showed the spinning thread blocked";
    const qint64 spinningBefore = HandshakeThreadLoad::systemDemandMillis(spinningId);
    const qint64 blockedBefore = HandshakeThreadLoad::systemDemandMillis(blockedId);
    ASSERT_GE(spinningBefore, 0) << "no figures of the system for a thread";
    ASSERT_GE(blockedBefore, 0);
    beginSpinning.release();
    spun.acquire();
    ASSERT_TRUE(test_support::waitUntilThreadBlocked(long(spinningId.load())))
        << "the system never showed the spinning thread blocked";
    const qint64 spinningGrowth = HandshakeThreadLoad::systemDemandMillis(spinningId) - spinningBefore;
    const qint64 blockedGrowth = HandshakeThreadLoad::systemDemandMillis(blockedId) - blockedBefore;
    const qint64 processor = spunProcessorMillis.load();
    const qint64 elapsed = spunElapsedMillis.load();
    // Its demand counts at least the processor time it had (each reading rounds down a
    // millisecond), and the time it waited for a processor: what it did not run of the time
    // that passed, but for what the system took from a running thread (interrupts, a
    // hypervisor's steal), far less than half its run. A figure without its run time falls
    // short by all of it at any load, one without its wait by all of that on a loaded machine.
    EXPECT_GE(spinningGrowth, processor - 1) << "the spinning thread's demand grew by " << spinningGrowth
                                             << " ms after " << processor << " ms of processor time";
    EXPECT_GT(spinningGrowth, elapsed - SpinMillis / 2)
        << "the spinning thread's demand grew by " << spinningGrowth << " ms over " << elapsed
        << " ms of spinning or waiting to spin, " << processor << " ms of it on a processor";
    EXPECT_LE(blockedGrowth, 1) << "the blocked thread's demand grew by " << blockedGrowth << " ms";
    EXPECT_EQ(HandshakeThreadLoad::systemDemandMillis(0x7fffffff), -1);
}
