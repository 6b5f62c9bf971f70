#include "listener/HandshakeThreadLoad.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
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

// The system's figure of a real thread: one that spins grows by more than one that sleeps.
TEST(HandshakeThreadLoadTest, TheSystemTellsASpinningThreadFromASleepingOne)
{
    std::atomic<qint64> spinningId {-1};
    std::atomic<qint64> sleepingId {-1};
    // The spinning thread runs until the system has counted half a second of its own processor
    // time, however long a loaded machine takes to give it that; the sleeping one blocks until
    // it is let go.
    constexpr qint64 SpinMillis = 500;
    QSemaphore started;
    QSemaphore beginSpinning;
    QSemaphore letGo;
    std::unique_ptr<QThread> spinning(QThread::create([&] {
        spinningId = qint64(::syscall(SYS_gettid));
        started.release();
        beginSpinning.acquire();
        timespec begin {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &begin);
        for (;;) {
            timespec now {};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            if ((now.tv_sec - begin.tv_sec) * 1000 + (now.tv_nsec - begin.tv_nsec) / 1000000 >= SpinMillis)
                break;
        }
    }));
    std::unique_ptr<QThread> sleeping(QThread::create([&] {
        sleepingId = qint64(::syscall(SYS_gettid));
        started.release();
        letGo.acquire();
    }));
    spinning->start();
    sleeping->start();
    started.acquire(2);
    const qint64 spinningBefore = HandshakeThreadLoad::systemDemandMillis(spinningId);
    const qint64 sleepingBefore = HandshakeThreadLoad::systemDemandMillis(sleepingId);
    ASSERT_GE(spinningBefore, 0) << "no figures of the system for a thread";
    ASSERT_GE(sleepingBefore, 0);
    beginSpinning.release();
    // Read while the spinning thread is still there, as its last figures are kept until it ends.
    qint64 spinningGrowth = 0;
    while (!spinning->wait(QDeadlineTimer(10))) {
        const qint64 demand = HandshakeThreadLoad::systemDemandMillis(spinningId);
        if (demand >= 0)
            spinningGrowth = demand - spinningBefore;
    }
    const qint64 sleepingGrowth = HandshakeThreadLoad::systemDemandMillis(sleepingId) - sleepingBefore;
    letGo.release();
    sleeping->wait();
    // Its demand counts at least the processor time it had (less the last reading's distance).
    EXPECT_GE(spinningGrowth, SpinMillis / 2) << "the spinning thread's demand grew by " << spinningGrowth << " ms";
    EXPECT_LT(sleepingGrowth, spinningGrowth / 2)
        << "sleeping " << sleepingGrowth << " ms, spinning " << spinningGrowth;
    EXPECT_EQ(HandshakeThreadLoad::systemDemandMillis(0x7fffffff), -1);
}
