#include "impl/ResourceWorkerThread.h"

#include <QDeadlineTimer>
#include <QDebug>

namespace system_info_kit_impl {

namespace {
constexpr int SleepSliceMilliseconds = 20;
} // namespace

ResourceWorkerThread::ResourceWorkerThread(QObject *parent)
    : QThread(parent)
{ }

void ResourceWorkerThread::stop()
{
    requestInterruption();
    if (wait(StopWaitMilliseconds))
        return;
    qCritical() << "Can't normally exit thread. Waiting for it to finish...";
    wait();
}

void ResourceWorkerThread::sleepUnlessInterrupted(int milliseconds) const
{
    const QDeadlineTimer deadline(milliseconds);
    while (!isInterruptionRequested()) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(remaining, SleepSliceMilliseconds)));
    }
}

} // namespace system_info_kit_impl
