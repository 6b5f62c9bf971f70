#include "timers/GreenTimer.h"

#include "timers/impl/GreenTimerContext.h"

using green_timer_impl::GreenTimerContext;

GreenTimer::GreenTimer(QObject *parent)
    : QObject(parent)
{ }

GreenTimer::~GreenTimer()
{
    // A thread without a context has no timer registered; do not create one here (the
    // thread may be finishing).
    if (GreenTimerContext *context = GreenTimerContext::existingInstance()) {
        context->unregisterTimer(this);
    }
}

void GreenTimer::setInterval(qint64 msec)
{
    m_interval = msec;
}

void GreenTimer::setSingleShot(bool singleShot)
{
    m_singleShot = singleShot;
}

void GreenTimer::start()
{
    GreenTimerContext::instance()->registerTimer(this, m_interval);
}

void GreenTimer::start(qint64 msec)
{
    m_interval = msec;
    start();
}

void GreenTimer::stop()
{
    if (GreenTimerContext *context = GreenTimerContext::existingInstance()) {
        context->unregisterTimer(this);
    }
}

bool GreenTimer::isActive() const
{
    const GreenTimerContext *context = GreenTimerContext::existingInstance();
    return context != nullptr && context->isRegistered(this);
}

qint64 GreenTimer::remainingTime() const
{
    const GreenTimerContext *context = GreenTimerContext::existingInstance();
    if (context == nullptr || !context->isRegistered(this))
        return -1;
    return qMax<qint64>(0, context->deadline(this) - GreenTimerContext::currentMillis());
}

void GreenTimer::fire()
{
    if (!m_singleShot) {
        // The next period is measured from now; missed periods are not caught up.
        GreenTimerContext::instance()->registerTimer(this, m_interval);
    }
    emit timeout();
}
