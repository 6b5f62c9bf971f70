/*
 * Tests timers that share one context per thread and fire on its coarse tick. Most tests build
 * their timers inside Worker::run, because a timer belongs to the thread that starts it, and
 * destroy them there too. Slots report to a Record, which the test thread polls while it runs its
 * own event loop. After the expected events have come, several tests keep the loop running a
 * little longer, so that a surplus firing would show up in the count. Tests that need several
 * timers due in one tick register them with a deadline already past.
 */
#include <gtest/gtest.h>

#include "test_support/EventLoopWaiter.h"
#include "timers/GreenTimer.h"
#include "timers/impl/GreenTimerContext.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <functional>
#include <memory>

using green_timer_impl::GreenTimerContext;

namespace {

// Generous bounds: the tests run under sanitizers on loaded machines.
constexpr int WaitMilliseconds = 5000;

// A thread with its own event loop on which the test runs code.
class Worker
{
public:
    // The anchor is moved from the thread that made it, as Qt requires. Calls queued to it before
    // the worker's event loop is up wait until the loop runs.
    Worker()
    {
        m_thread.start();
        m_anchor = std::make_unique<QObject>();
        m_anchor->moveToThread(&m_thread);
    }
    ~Worker() { finish(); }

    // Runs the function on the worker thread and waits for it.
    void run(const std::function<void()> &function)
    {
        // The caller blocks until the function has returned, so lambdas may capture its locals by
        // reference. Calling this from the worker thread itself would deadlock.
        QMetaObject::invokeMethod(m_anchor.get(), function, Qt::BlockingQueuedConnection);
    }

    // The anchor is deleted on the thread it lives on, while that thread's loop still runs, and
    // only then is the loop ended. A second call finds the thread stopped and does nothing, so the
    // destructor may follow an explicit finish().
    void finish()
    {
        if (m_thread.isRunning()) {
            run([this] { m_anchor.reset(); });
            m_thread.quit();
            m_thread.wait();
        }
    }

    QThread *thread() { return &m_thread; }

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_anchor;
};

// What the timers did, recorded from the worker thread and read from the test thread.
class Record
{
public:
    void add(const QString &event)
    {
        QMutexLocker locker(&m_mutex);
        m_events.append(event);
    }
    QStringList events() const
    {
        QMutexLocker locker(&m_mutex);
        return m_events;
    }
    qsizetype count(const QString &event) const { return events().count(event); }
    // Returns true once at least this many events are recorded, and false on timeout. More may
    // have come, so exact counts need their own check.
    bool waitFor(qsizetype size) const
    {
        return test_support::runEventLoopUntil([&] { return events().size() >= size; }, WaitMilliseconds);
    }

private:
    mutable QMutex m_mutex;
    QStringList m_events;
};

} // namespace

TEST(GreenTimer, FiresOnceOnTheStartingThreadAfterItsInterval)
{
    Worker worker;
    Record record;
    std::unique_ptr<GreenTimer> timer;
    QElapsedTimer clock;
    qint64 firedAfter = -1;
    QThread *firedOn = nullptr;
    // Starts as true, so the later check passes only if the slot ran and found the timer inactive.
    bool activeInSlot = true;
    worker.run([&] {
        timer = std::make_unique<GreenTimer>();
        EXPECT_FALSE(timer->isActive());
        EXPECT_EQ(timer->interval(), 0);
        EXPECT_FALSE(timer->isSingleShot());
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &GreenTimer::timeout, [&] {
            firedAfter = clock.elapsed();
            firedOn = QThread::currentThread();
            activeInSlot = timer->isActive();
            // Recorded last: the mutex in Record makes the values written above visible to the
            // test thread, which reads them only after it has seen this event.
            record.add("fired");
        });
        // Started before the timer, so the measured time can't come out shorter than the timer's
        // own wait.
        clock.start();
        timer->start(300);
        EXPECT_TRUE(timer->isActive());
    });
    ASSERT_TRUE(record.waitFor(1));
    test_support::runEventLoopFor(200);
    EXPECT_EQ(record.count("fired"), 1);
    // Not before its time; how late a busy machine lets it fire is no property of the timer.
    EXPECT_GE(firedAfter, 300 - GreenTimerContext::EarlyMilliseconds - 1);
    EXPECT_EQ(firedOn, worker.thread());
    EXPECT_FALSE(activeInSlot);
    worker.run([&] {
        EXPECT_FALSE(timer->isActive());
        timer.reset();
    });
}

TEST(GreenTimer, IntervalZeroFiresAtTheNextTickNotInsideStart)
{
    Worker worker;
    Record record;
    std::unique_ptr<GreenTimer> timer;
    worker.run([&] {
        timer = std::make_unique<GreenTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &GreenTimer::timeout, [&] { record.add("fired"); });
        timer->start(0);
        // Still inside the function the worker is running, so no tick can have come in between. An
        // event here could only stem from start() itself.
        EXPECT_TRUE(record.events().isEmpty());
    });
    ASSERT_TRUE(record.waitFor(1));
    worker.run([&] { timer.reset(); });
}

TEST(GreenTimer, EqualDeadlinesFireLaterRegisteredFirst)
{
    Worker worker;
    Record record;
    std::vector<std::unique_ptr<GreenTimer>> timers;
    worker.run([&] {
        // Already past, so all four timers are due at the next tick and only their order is in
        // question.
        const qint64 deadline = GreenTimerContext::currentMillis() - 1;
        for (const QString name : {"a", "b", "c", "early"}) {
            auto timer = std::make_unique<GreenTimer>();
            timer->setSingleShot(true);
            // The name is captured by value, since the loop variable is gone by the time the slot
            // runs.
            QObject::connect(timer.get(), &GreenTimer::timeout, [&record, name] { record.add(name); });
            GreenTimerContext::instance()->registerTimerWithDeadline(
                timer.get(), name == "early" ? deadline - 1 : deadline);
            timers.push_back(std::move(timer));
        }
        // Registering again moves a timer instead of adding it twice.
        GreenTimerContext::instance()->registerTimerWithDeadline(timers[0].get(), deadline);
    });
    ASSERT_TRUE(record.waitFor(4));
    test_support::runEventLoopFor(150);
    // "early" leads through its lower deadline. The equal ones were registered as a, b, c and then
    // a again, which read backwards gives a, c, b, with a only once.
    EXPECT_EQ(record.events(), (QStringList {"early", "a", "c", "b"}));
    worker.run([&] { timers.clear(); });
}

TEST(GreenTimer, StopAndRestartFromInsideTheTimeout)
{
    Worker worker;
    Record record;
    std::unique_ptr<GreenTimer> repeating;
    std::unique_ptr<GreenTimer> singleShot;
    worker.run([&] {
        repeating = std::make_unique<GreenTimer>();
        QObject::connect(repeating.get(), &GreenTimer::timeout, [&] {
            // A repeating timer is still active inside its own slot, so stop() there has something
            // to cancel. The third firing does that.
            EXPECT_TRUE(repeating->isActive());
            record.add("repeating");
            if (record.count("repeating") == 3) {
                repeating->stop();
                EXPECT_FALSE(repeating->isActive());
            }
        });
        repeating->start(10);

        singleShot = std::make_unique<GreenTimer>();
        singleShot->setSingleShot(true);
        QObject::connect(singleShot.get(), &GreenTimer::timeout, [&] {
            // A single shot is inactive before its slot runs, which lets the slot start it again
            // with the same interval of 60 ms. The second firing doesn't restart it.
            EXPECT_FALSE(singleShot->isActive());
            record.add("singleShot");
            if (record.count("singleShot") == 1) {
                singleShot->start();
                EXPECT_TRUE(singleShot->isActive());
            }
        });
        singleShot->start(60);
    });
    ASSERT_TRUE(test_support::runEventLoopUntil(
        [&] { return record.count("repeating") == 3 && record.count("singleShot") == 2; }, WaitMilliseconds));
    // Many times the 10 ms interval and several times the 60 ms one: a timer still running would
    // add to the counts.
    test_support::runEventLoopFor(400);
    EXPECT_EQ(record.count("repeating"), 3);
    EXPECT_EQ(record.count("singleShot"), 2);
    worker.run([&] {
        EXPECT_FALSE(repeating->isActive());
        EXPECT_FALSE(singleShot->isActive());
        repeating.reset();
        singleShot.reset();
    });
}

TEST(GreenTimer, ASlotCanDeleteStopOrRestartTimersDueInTheSameTick)
{
    Worker worker;
    Record record;
    std::unique_ptr<GreenTimer> first;
    std::unique_ptr<GreenTimer> deleted;
    std::unique_ptr<GreenTimer> stopped;
    std::unique_ptr<GreenTimer> restarted;
    worker.run([&] {
        const auto make = [&](std::unique_ptr<GreenTimer> &timer, const QString &name, bool singleShot) {
            timer = std::make_unique<GreenTimer>();
            timer->setSingleShot(singleShot);
            // Far longer than the test, so the repeating timer, once rescheduled, can't fire a
            // second time and disturb the expected list.
            timer->setInterval(100000);
            QObject::connect(timer.get(), &GreenTimer::timeout, [&record, name] { record.add(name); });
        };
        make(deleted, "deleted", true);
        make(stopped, "stopped", true);
        make(restarted, "restarted", false);
        make(first, "first", true);
        // Slots run in the order they were connected, so "first" is recorded before this one
        // interferes with the other timers.
        QObject::connect(first.get(), &GreenTimer::timeout, [&] {
            deleted.reset();
            stopped->stop();
            restarted->start();
        });
        const qint64 deadline = GreenTimerContext::currentMillis() - 1;
        GreenTimerContext *context = GreenTimerContext::instance();
        context->registerTimerWithDeadline(deleted.get(), deadline);
        context->registerTimerWithDeadline(stopped.get(), deadline);
        context->registerTimerWithDeadline(restarted.get(), deadline);
        // Registered last, and equal deadlines fire in reverse order of registration, so this
        // timer's slot runs before the other three are reached.
        context->registerTimerWithDeadline(first.get(), deadline);
    });
    // Three of the four: the timer deleted by the slot must drop out of the tick.
    ASSERT_TRUE(record.waitFor(3));
    test_support::runEventLoopFor(150);
    // Stopped and restarted timers had already been taken out for this tick and still fire.
    EXPECT_EQ(record.events(), (QStringList {"first", "restarted", "stopped"}));
    worker.run([&] {
        EXPECT_FALSE(stopped->isActive());
        // The repeating timer was rescheduled when it fired.
        EXPECT_TRUE(restarted->isActive());
        first.reset();
        stopped.reset();
        restarted.reset();
    });
}

TEST(GreenTimer, RepeatingTimerFiresAtMostOncePerTick)
{
    Worker worker;
    Record record;
    std::unique_ptr<GreenTimer> timer;
    QElapsedTimer clock;
    worker.run([&] {
        timer = std::make_unique<GreenTimer>();
        QObject::connect(timer.get(), &GreenTimer::timeout, [&] { record.add("tick"); });
        clock.start();
        timer->start(10);
    });
    ASSERT_TRUE(record.waitFor(5));
    qint64 elapsed = 0;
    qsizetype fired = 0;
    // Stopping, reading the clock and counting happen in one call on the timer's thread, so no
    // tick falls between them. With ticks of 50 ms, 270 ms elapsed would allow 270 / 50 + 2 = 7
    // firings.
    worker.run([&] {
        timer->stop();
        elapsed = clock.elapsed();
        fired = record.events().size();
    });
    // An interval of 10 ms cannot fire more often than the 50 ms grid.
    EXPECT_LE(fired, elapsed / GreenTimerContext::TickMilliseconds + 2);
    worker.run([&] { timer.reset(); });
}

TEST(GreenTimer, NewIntervalDoesNotMoveAPendingDeadline)
{
    Worker worker;
    Record record;
    std::unique_ptr<GreenTimer> timer;
    worker.run([&] {
        timer = std::make_unique<GreenTimer>();
        timer->setSingleShot(true);
        QObject::connect(timer.get(), &GreenTimer::timeout, [&] { record.add("fired"); });
        timer->start(100);
        timer->setInterval(600000);
    });
    // The wait gives up after 5 seconds, long before the new interval of 600 seconds, so only the
    // deadline from start(100) can satisfy it.
    ASSERT_TRUE(record.waitFor(1));
    worker.run([&] {
        EXPECT_EQ(timer->interval(), 600000);
        timer.reset();
    });
}

TEST(GreenTimer, RemainingTimeCountsToThePendingDeadline)
{
    Worker worker;
    worker.run([&] {
        GreenTimer timer;
        // -1 means that no deadline is pending, which differs from 0, a deadline that is due.
        EXPECT_EQ(timer.remainingTime(), -1);
        timer.start(600000);
        const qint64 remaining = timer.remainingTime();
        EXPECT_GT(remaining, 0);
        // The deadline lies EarlyMilliseconds before the full interval, so the remaining time
        // never reaches 600000.
        EXPECT_LE(remaining, 600000 - GreenTimerContext::EarlyMilliseconds);
        // A new interval leaves the pending deadline where it is.
        timer.setInterval(1200000);
        EXPECT_LE(timer.remainingTime(), remaining);
        // Due at the next tick: nothing remains.
        timer.start(0);
        EXPECT_EQ(timer.remainingTime(), 0);
        timer.stop();
        EXPECT_EQ(timer.remainingTime(), -1);
    });
}

TEST(GreenTimer, SingleShotCallsOnceAndCleansUp)
{
    Worker worker;
    Record record;
    QObject *receiver = nullptr;
    QObject *cancelled = nullptr;
    worker.run([&] {
        receiver = new QObject();
        cancelled = new QObject();
        GreenTimer::singleShot(0, receiver, [&] { record.add("called"); });
        GreenTimer::singleShot(0, cancelled, [&] { record.add("cancelled"); });
        // The helper timer is a child of the receiver, so it lives no longer than the receiver
        // does.
        EXPECT_EQ(receiver->findChildren<GreenTimer *>().size(), 1);
        // Deleted before any tick can run: its pending call must be dropped, not made with a dead
        // receiver.
        delete cancelled;
    });
    ASSERT_TRUE(record.waitFor(1));
    test_support::runEventLoopFor(200);
    EXPECT_EQ(record.events(), QStringList {"called"});
    worker.run([&] {
        // The timer deleted itself after the call.
        EXPECT_TRUE(receiver->findChildren<GreenTimer *>().isEmpty());
        delete receiver;
    });
}

TEST(GreenTimer, ManyTimersShareOneTick)
{
    Worker worker;
    Record record;
    std::vector<std::unique_ptr<GreenTimer>> timers;
    worker.run([&] {
        for (int i = 0; i < 2000; ++i) {
            auto timer = std::make_unique<GreenTimer>();
            timer->setSingleShot(true);
            QObject::connect(timer.get(), &GreenTimer::timeout, [&record] { record.add("fired"); });
            // Every third timer is due at the next tick and the others after 120 ms, so the
            // firings are spread over more than one tick.
            timer->start(i % 3 == 0 ? 0 : 120);
            timers.push_back(std::move(timer));
        }
        // Half of them are stopped again before they fire.
        for (size_t i = 0; i < timers.size(); i += 2) {
            // Stops the even indexes, 1000 of 2000, in the same call that started them, so none
            // has fired yet. Exactly 1000 remain.
            timers[i]->stop();
        }
    });
    ASSERT_TRUE(record.waitFor(1000));
    test_support::runEventLoopFor(200);
    EXPECT_EQ(record.events().size(), 1000);
    worker.run([&] { timers.clear(); });
}

TEST(GreenTimer, TimersOfAFinishedThreadNeverFire)
{
    Record record;
    // Declared outside the block, so the timer outlives the thread it was started on.
    std::unique_ptr<GreenTimer> timer;
    {
        Worker worker;
        worker.run([&] {
            timer = std::make_unique<GreenTimer>();
            QObject::connect(timer.get(), &GreenTimer::timeout, [&] { record.add("fired"); });
            // Long enough that a loaded machine finishes the thread before it is due.
            timer->start(1000);
        });
        worker.finish();
    }
    // Runs past the 1000 ms deadline, so a timer that had survived its thread would be recorded.
    test_support::runEventLoopFor(1300);
    EXPECT_TRUE(record.events().isEmpty());
    // Its thread and context are gone: querying and destroying it elsewhere is harmless.
    EXPECT_FALSE(timer->isActive());
    timer.reset();
}

TEST(GreenTimer, WorksOnTheMainThreadToo)
{
    GreenTimer timer;
    // A plain int is enough here: the slot runs on this same thread, from the event loop that the
    // wait below drives.
    int fired = 0;
    QObject::connect(&timer, &GreenTimer::timeout, [&] { ++fired; });
    timer.setSingleShot(true);
    timer.start(20);
    EXPECT_TRUE(test_support::runEventLoopUntil([&] { return fired == 1; }, WaitMilliseconds));
}
