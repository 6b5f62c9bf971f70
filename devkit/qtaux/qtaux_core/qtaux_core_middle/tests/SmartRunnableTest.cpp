/*
 * Checks how tasks are numbered, cancelled and run, first by calling run() directly on the test
 * thread and then through a thread pool. Cancellation goes by id, not by pointer, so it can also
 * be asked for a task that is already deleted. A counting task tells whether the body was reached.
 */
#include <gtest/gtest.h>

#include <QSemaphore>
#include <QThreadPool>

#include <atomic>
#include <stdexcept>

#include "concurrency/SmartRunnable.h"
#include "test_support/LogCapture.h"

namespace {

// Counts its runs and then calls an optional body with itself, so that a test can act on the task
// from inside the run.
class CountingTask : public SmartRunnable
{
public:
    explicit CountingTask(std::atomic<int> *runs, std::function<void(CountingTask *)> body = {})
        : m_runs(runs)
        , m_body(std::move(body))
    { }

protected:
    void runTask() override
    {
        // Counted before the body, so a body that throws still counts as a run.
        ++*m_runs;
        if (m_body) {
            m_body(this);
        }
    }

private:
    // Not owned: the counter has to outlive the task. It is atomic because a pool thread may raise
    // it while the test holds it.
    std::atomic<int> *m_runs;
    std::function<void(CountingTask *)> m_body;
};

} // namespace

TEST(SmartRunnable, IdsAreConsecutiveAndRegistered)
{
    std::atomic<int> runs = 0;
    CountingTask first(&runs);
    CountingTask second(&runs);
    // Holds only as long as no other thread creates a task between the two lines.
    EXPECT_EQ(second.id(), first.id() + 1);
    EXPECT_GE(first.id(), 0);
    EXPECT_FALSE(first.isCancelled());
    EXPECT_FALSE(second.isCancelled());
    // Matters only to a pool. The tasks on the stack here are run by hand, so nothing tries to
    // delete them.
    EXPECT_TRUE(first.autoDelete());
}

TEST(SmartRunnable, CancelledTaskNeverRunsItsBody)
{
    std::atomic<int> runs = 0;
    CountingTask task(&runs);
    SmartRunnable::cancel(task.id());
    EXPECT_TRUE(task.isCancelled());
    task.run();
    EXPECT_EQ(runs, 0);
}

TEST(SmartRunnable, CancelOfUnknownOrRepeatedIdsChangesNothing)
{
    std::atomic<int> runs = 0;
    CountingTask task(&runs);
    CountingTask other(&runs);
    SmartRunnable::cancel(-1);
    SmartRunnable::cancel(other.id() + 1000);
    EXPECT_FALSE(task.isCancelled());
    SmartRunnable::cancel(task.id());
    SmartRunnable::cancel(task.id());
    EXPECT_TRUE(task.isCancelled());
    EXPECT_FALSE(other.isCancelled());
    other.run();
    EXPECT_EQ(runs, 1);
}

TEST(SmartRunnable, RunningBodySeesCancellation)
{
    std::atomic<int> runs = 0;
    bool sawCancelled = false;
    // Cancelling does not stop a body that has started, as the run count of 1 shows; the body has
    // to ask isCancelled() itself.
    CountingTask task(&runs, [&sawCancelled](CountingTask *self) {
        SmartRunnable::cancel(self->id());
        sawCancelled = self->isCancelled();
    });
    task.run();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(sawCancelled);
}

TEST(SmartRunnable, ExceptionOfTheBodyIsCaughtAndLogged)
{
    test_support::LogCapture capture;
    std::atomic<int> runs = 0;
    CountingTask task(&runs, [](CountingTask *) { throw std::runtime_error("boom"); });
    task.run();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "boom"));
}

TEST(SmartRunnable, PoolRunsAndDeletesTheTask)
{
    std::atomic<int> runs = 0;
    auto *task = new CountingTask(&runs);
    // Read before the start: afterwards the pool may delete the task at any moment.
    const qint64 id = task->id();
    QThreadPool::globalInstance()->start(task);
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    EXPECT_EQ(runs, 1);

    // The deleted task's id is gone: a later cancel of it is ignored, and a new task gets a
    // new id.
    SmartRunnable::cancel(id);
    CountingTask later(&runs);
    EXPECT_GT(later.id(), id);
    EXPECT_FALSE(later.isCancelled());
}

TEST(SmartRunnable, TaskCancelledBeforeThePoolStartsItIsDeletedUnrun)
{
    std::atomic<int> runs = 0;
    // Keep the pool's threads busy so that the task waits in the queue.
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore release;
    // Held until the task is cancelled (a minute at most, so that the pool always ends).
    pool.start([&release] { release.tryAcquire(1, 60000); });
    auto *task = new CountingTask(&runs);
    pool.start(task);
    // The pointer is still valid after the start because the pool's only thread is held by the
    // first job. The cancel has to come before the release, or the task could run first.
    SmartRunnable::cancel(task->id());
    release.release();
    ASSERT_TRUE(pool.waitForDone(60000));
    EXPECT_EQ(runs, 0);
}
