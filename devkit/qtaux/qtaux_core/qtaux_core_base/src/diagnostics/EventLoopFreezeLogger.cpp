/*
 * Detects a blocked event loop by how late its own timer is served. The constructor takes the
 * first mark from the clock, and onService measures from the last mark, so a freeze is reported
 * once the loop runs again.
 */
#include "diagnostics/EventLoopFreezeLogger.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace {

qint64 steadyClockMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

EventLoopFreezeLogger::EventLoopFreezeLogger(QObject *parent)
    : EventLoopFreezeLogger(&steadyClockMillis, parent)
{ }

EventLoopFreezeLogger::EventLoopFreezeLogger(MonotonicClock clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_lastTickMillis(m_clock())
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &EventLoopFreezeLogger::onService);
    m_timer->setInterval(intervalMillis);
    m_timer->start();
}

void EventLoopFreezeLogger::onService()
{
    const qint64 now = m_clock();
    // With ticks at 1000 and 1350, late is 350 - 100 = 250 and is logged; a gap of exactly 200 is
    // not.
    const qint64 late = now - m_lastTickMillis - intervalMillis;
    m_lastTickMillis = now;
    if (late > intervalMillis)
        qWarning() << "Freeze for" << late << "millis in" << QThread::currentThread()->objectName();
}
