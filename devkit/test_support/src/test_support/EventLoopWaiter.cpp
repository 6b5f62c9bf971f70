/*
 * Keeps a test thread handling its own events while it waits, in short rounds of event processing,
 * deferred deletion and a one-millisecond sleep that spares the processor.
 */
#include "test_support/EventLoopWaiter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

namespace test_support {

void runEventLoopFor(int milliseconds)
{
    runEventLoopUntil([] { return false; }, milliseconds);
}

bool runEventLoopUntil(const std::function<bool()> &condition, int timeoutMilliseconds)
{
    QDeadlineTimer deadline(timeoutMilliseconds);
    while (!condition()) {
        // Looked at only after the condition has failed, so the condition is tested at least once,
        // even with a time-out of zero.
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents() called outside a running event loop leaves deleteLater() requests
        // pending, so they are sent explicitly; otherwise a wait for an object's deletion would
        // never succeed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

bool runEventLoopWhileProgressing(const std::function<bool()> &condition,
    const std::function<qint64()> &progress, int idleTimeoutMilliseconds)
{
    qint64 last = progress();
    QDeadlineTimer idle(idleTimeoutMilliseconds);
    while (!condition()) {
        const qint64 now = progress();
        // Any difference counts, a fall as well as a rise, and restarts the full idle time.
        if (now != last) {
            last = now;
            idle.setRemainingTime(idleTimeoutMilliseconds);
        } else if (idle.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

} // namespace test_support
