#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <map>

class GreenTimer;
class QTimer;

namespace green_timer_impl {

// The scheduler of the GreenTimers of one thread: a table of deadlines serviced by one
// framework timer of 50 ms. Used only by its own thread, without locks. It does not own the
// timers; a timer that is destroyed while registered only leaves a dead guarded entry.
class GreenTimerContext : public QObject
{
    Q_OBJECT

public:
    static constexpr int TickMilliseconds = 50;
    // Deadlines are set this much before start + interval, so that a time-out is at most
    // half a tick early or late.
    static constexpr int EarlyMilliseconds = 25;

    ~GreenTimerContext() override;

    // The context of the calling thread, created on first use.
    static GreenTimerContext *instance();
    // The context of the calling thread, or null when it has none.
    static GreenTimerContext *existingInstance();

    // Milliseconds of a monotonic clock; the clock of every deadline.
    static qint64 currentMillis();

    // Schedules the timer at now + interval - 25 ms, replacing its pending deadline.
    void registerTimer(GreenTimer *timer, qint64 interval);
    // Schedules the timer at the given deadline, in front of timers with the same deadline.
    void registerTimerWithDeadline(GreenTimer *timer, qint64 deadline);
    void unregisterTimer(GreenTimer *timer);
    bool isRegistered(const GreenTimer *timer) const;
    // The deadline of a registered timer.
    qint64 deadline(const GreenTimer *timer) const;

    // Fires every timer whose deadline has passed, in ascending deadline order.
    void service();
    // The period of this thread's ticks (TickMilliseconds until set). Tests stretch it to show
    // what waits for a tick; the next tick comes one new period from now.
    void setTickMilliseconds(int msec);
    // Ticks serviced so far; readable from any thread.
    quint64 tickCount() const { return m_tickCount.load(std::memory_order_acquire); }

private:
    GreenTimerContext();

    struct Entry
    {
        const GreenTimer *key;
        QPointer<GreenTimer> timer;
    };
    using DeadlineTable = std::multimap<qint64, Entry>;

    DeadlineTable m_deadlines;
    QHash<const GreenTimer *, DeadlineTable::iterator> m_index;
    QTimer *m_ticker = nullptr;
    std::atomic<quint64> m_tickCount {0};
};

} // namespace green_timer_impl
