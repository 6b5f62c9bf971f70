#include "timers/impl/GreenTimerContext.h"

#include "timers/GreenTimer.h"

#include <QList>
#include <QThreadStorage>
#include <QTimer>

#include <chrono>
#include <limits>

namespace green_timer_impl {

namespace {

QThreadStorage<GreenTimerContext *> &contextStorage()
{
    static QThreadStorage<GreenTimerContext *> storage;
    return storage;
}

} // namespace

GreenTimerContext::GreenTimerContext()
    : m_ticker(new QTimer(this))
{
    m_ticker->setInterval(TickMilliseconds);
    connect(m_ticker, &QTimer::timeout, this, &GreenTimerContext::service);
    m_ticker->start();
}

GreenTimerContext::~GreenTimerContext() = default;

GreenTimerContext *GreenTimerContext::instance()
{
    QThreadStorage<GreenTimerContext *> &storage = contextStorage();
    if (!storage.hasLocalData()) {
        // The storage deletes the context when the thread finishes.
        storage.setLocalData(new GreenTimerContext());
    }
    return storage.localData();
}

GreenTimerContext *GreenTimerContext::existingInstance()
{
    QThreadStorage<GreenTimerContext *> &storage = contextStorage();
    return storage.hasLocalData() ? storage.localData() : nullptr;
}

qint64 GreenTimerContext::currentMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void GreenTimerContext::registerTimer(GreenTimer *timer, qint64 interval)
{
    qint64 deadline = 0;
    if (qAddOverflow(currentMillis() - EarlyMilliseconds, interval, &deadline)) {
        deadline = interval > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    registerTimerWithDeadline(timer, deadline);
}

void GreenTimerContext::registerTimerWithDeadline(GreenTimer *timer, qint64 deadline)
{
    unregisterTimer(timer);
    // The hint is the first entry with this deadline: the new entry goes right before it.
    const auto entry = m_deadlines.emplace_hint(
        m_deadlines.lower_bound(deadline), deadline, Entry {timer, QPointer<GreenTimer>(timer)});
    m_index.insert(timer, entry);
}

void GreenTimerContext::unregisterTimer(GreenTimer *timer)
{
    const auto indexed = m_index.constFind(timer);
    if (indexed == m_index.constEnd()) {
        return;
    }
    m_deadlines.erase(indexed.value());
    // By key: erasing by iterator looks for the next entry, across every empty bucket that the
    // timers removed before left behind.
    m_index.remove(timer);
}

bool GreenTimerContext::isRegistered(const GreenTimer *timer) const
{
    return m_index.contains(timer);
}

qint64 GreenTimerContext::deadline(const GreenTimer *timer) const
{
    return m_index.value(timer)->first;
}

void GreenTimerContext::setTickMilliseconds(int msec)
{
    m_ticker->start(msec);
}

void GreenTimerContext::service()
{
    m_tickCount.fetch_add(1, std::memory_order_acq_rel);
    const qint64 now = currentMillis();
    // Take every due timer out of the tables before any of them fires: what the slots do
    // to the tables then concerns later ticks only.
    QList<QPointer<GreenTimer>> due;
    while (!m_deadlines.empty() && m_deadlines.begin()->first < now) {
        const auto first = m_deadlines.begin();
        due.append(first->second.timer);
        m_index.remove(first->second.key);
        m_deadlines.erase(first);
    }
    for (const QPointer<GreenTimer> &timer : std::as_const(due)) {
        // A slot that ran before may have deleted it.
        if (timer) {
            timer->fire();
        }
    }
}

} // namespace green_timer_impl
