#include "impl/ResourceWorkerThread.h"

#include <QDeadlineTimer>
#include <QDebug>

namespace system_info_kit_impl {

ResourceWorkerThread::ResourceWorkerThread(QObject *parent)
    : QThread(parent)
{ }

void ResourceWorkerThread::stop()
{
    {
        const QMutexLocker locker(&m_sleepMutex);
        requestInterruption();
        m_stopRequested.wakeAll();
    }
    if (wait(StopWaitMilliseconds))
        return;
    qCritical() << "Can't normally exit thread. Waiting for it to finish...";
    wait();
}

void ResourceWorkerThread::sleepUnlessInterrupted(int milliseconds) const
{
    // One wait for the whole time: an idle server's sampling threads wake once a second, not
    // every few milliseconds to look for a stop request.
    const QDeadlineTimer deadline(milliseconds);
    const QMutexLocker locker(&m_sleepMutex);
    while (!isInterruptionRequested() && !deadline.hasExpired())
        m_stopRequested.wait(&m_sleepMutex, deadline);
}

} // namespace system_info_kit_impl
