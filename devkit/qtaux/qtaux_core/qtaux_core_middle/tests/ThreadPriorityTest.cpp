/*
 * Runs tasks on pool threads at different priority levels and reads back the nice value that Linux
 * reports in /proc for the thread. Higher nice values mean less processor time under load. The
 * tests use pools of their own, limited to one thread, so that it is known which thread runs a
 * task and what it ran before. They assume that they are called on the main thread, whose own
 * value is the base for the expected ones.
 */
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <functional>

#include "concurrency/ThreadPriority.h"
#include "test_support/ThreadNice.h"

namespace {

using Level = ThreadPriority::Level;

// Runs a function on a pool thread and lets the test wait for it.
class LevelProbeTask : public QRunnable
{
public:
    // The semaphore and the flag are borrowed and have to outlive the task. The flag is optional
    // and lets a test see when the task is destroyed.
    LevelProbeTask(std::function<void()> body, QSemaphore *ran, std::atomic<bool> *destroyed = nullptr)
        : m_body(std::move(body))
        , m_ran(ran)
        , m_destroyed(destroyed)
    { }

    ~LevelProbeTask() override
    {
        if (m_destroyed != nullptr) {
            *m_destroyed = true;
        }
    }

    void run() override
    {
        m_body();
        // Comes after the body, so whoever acquires it sees what the body wrote. The task itself
        // may still exist then, as the pool deletes it only after run() has returned.
        m_ran->release();
    }

private:
    std::function<void()> m_body;
    QSemaphore *m_ran;
    std::atomic<bool> *m_destroyed;
};

// Filled in by the task on the pool thread. Without isRead, a failed read would look like a nice
// value of 0.
struct LevelPoolThreadNice
{
    long threadId = 0;
    int nice = 0;
    bool isRead = false;
};

// What /proc says of the pool thread that ran a task started at the level.
LevelPoolThreadNice runLevelProbe(QThreadPool *pool, Level level)
{
    LevelPoolThreadNice seen;
    QSemaphore ran;
    ThreadPriority::startOnPool(pool,
        new LevelProbeTask(
            [&seen] {
                // Taken inside the body, because the level has to be in force on this thread by
                // the time the body runs.
                seen.threadId = test_support::currentThreadId();
                seen.isRead = test_support::readThreadNice(seen.threadId, &seen.nice);
            },
            &ran),
        level);
    // Has to come before the result is used: the semaphore hands the values over from the pool
    // thread.
    EXPECT_TRUE(ran.tryAcquire(1, 30000)) << "the pool never ran the task";
    return seen;
}

// The base is read and not assumed to be 0, since the tests themselves may have been started with
// a raised nice value.
int levelTestMainNice()
{
    int nice = 0;
    EXPECT_TRUE(test_support::readThreadNice(test_support::currentThreadId(), &nice));
    return nice;
}

} // namespace

TEST(ThreadPriority, EachLevelPutsItsPoolThreadsItsStepsBelowTheMainThreadInOrder)
{
    const int mainNice = levelTestMainNice();
    struct Case
    {
        Level level;
        // A lower bound, not the exact number, so the steps may be tuned as long as their order
        // holds.
        int minimumSteps;
    };
    // Where the main thread stands, then ever lower.
    const Case cases[]
        = {{Level::Interactive, 0}, {Level::SharedTraffic, 1}, {Level::PeerWork, 2}, {Level::Bulk, 3}};
    // Below zero, so that the first level may have 0 steps and still pass the strict comparison.
    int previousSteps = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.level));
        const int steps = ThreadPriority::niceStepsOf(c.level);
        EXPECT_GE(steps, c.minimumSteps);
        EXPECT_GT(steps, previousSteps) << "each level stands below the one before";
        previousSteps = steps;
        // A pool of its own: its thread is made by this (the main) thread and starts where it
        // stands.
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        const LevelPoolThreadNice seen = runLevelProbe(&pool, c.level);
        ASSERT_TRUE(seen.isRead) << "no nice value in /proc for thread " << seen.threadId;
        EXPECT_NE(seen.threadId, test_support::currentThreadId());
        // Linux ends the scale at 19. From a base of 0, three steps give 3; from a base of 18 they
        // give 19, not 21.
        EXPECT_EQ(seen.nice, qMin(19, mainNice + steps));
    }
    EXPECT_EQ(levelTestMainNice(), mainNice) << "the main thread moved";
}

TEST(ThreadPriority, TheMainThreadIsNeverMoved)
{
    const int mainNice = levelTestMainNice();
    // Lowering the main thread is refused. The Interactive level asks for nothing below its place,
    // so that call succeeds, and the value is the same after both.
    EXPECT_FALSE(ThreadPriority::applyToCurrentThread(Level::Bulk));
    EXPECT_TRUE(ThreadPriority::applyToCurrentThread(Level::Interactive));
    EXPECT_EQ(levelTestMainNice(), mainNice);
}

TEST(ThreadPriority, APoolThreadOnlyEverMovesDown)
{
    const int mainNice = levelTestMainNice();
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    // A negative timeout keeps the idle thread alive, so the second task meets the same thread and
    // not a fresh one.
    pool.setExpiryTimeout(-1);
    // Bulk has to come first: the second, higher level would need the thread to rise, which Linux
    // normally allows only with a special privilege.
    const LevelPoolThreadNice bulk = runLevelProbe(&pool, Level::Bulk);
    const LevelPoolThreadNice thenPeerWork = runLevelProbe(&pool, Level::PeerWork);
    ASSERT_TRUE(bulk.isRead && thenPeerWork.isRead);
    ASSERT_EQ(bulk.threadId, thenPeerWork.threadId) << "the pool made a second thread";
    // The thread keeps the Bulk value although the last task asked for less of a step down.
    EXPECT_EQ(thenPeerWork.nice, qMin(19, mainNice + ThreadPriority::niceStepsOf(Level::Bulk)));
}

TEST(ThreadPriority, ThePoolOwnsTasksAsItsOwnStartWould)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore ran;
    // An auto-deleting task goes once it ran.
    std::atomic<bool> autoDeletingGone = false;
    ThreadPriority::startOnPool(&pool, new LevelProbeTask([] {}, &ran, &autoDeletingGone), Level::Bulk);
    ASSERT_TRUE(ran.tryAcquire(1, 30000));
    // The semaphore is released inside run(), before the pool deletes the task, so the flag may be
    // read only after this wait.
    pool.waitForDone();
    EXPECT_TRUE(autoDeletingGone);

    // One that does not delete itself stays its owner's.
    std::atomic<bool> keptGone = false;
    // Lives on the stack, so auto-delete has to be off before the start or the pool would delete
    // it. It is declared after its flag, which its destructor still writes.
    LevelProbeTask kept([] {}, &ran, &keptGone);
    kept.setAutoDelete(false);
    ThreadPriority::startOnPool(&pool, &kept, Level::Bulk);
    ASSERT_TRUE(ran.tryAcquire(1, 30000));
    pool.waitForDone();
    EXPECT_FALSE(keptGone);

    // A queued task that is cleared away before it ran goes without running.
    QSemaphore release;
    // Holds the only thread until the release, so that the next task stays in the queue and can be
    // cleared.
    ThreadPriority::startOnPool(
        &pool, new LevelProbeTask([&release] { release.acquire(); }, &ran), Level::Bulk);
    std::atomic<bool> clearedGone = false;
    std::atomic<bool> clearedRan = false;
    ThreadPriority::startOnPool(
        &pool, new LevelProbeTask([&clearedRan] { clearedRan = true; }, &ran, &clearedGone), Level::Bulk);
    // Has to come before the release: once the thread is free, the queued task could start and
    // would no longer be removed.
    pool.clear();
    release.release();
    pool.waitForDone();
    EXPECT_TRUE(clearedGone);
    EXPECT_FALSE(clearedRan);
}
