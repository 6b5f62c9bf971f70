/*
 * Occupies the pool with one blocking task per thread: m_started counts the tasks that run, m_go
 * lets them end.
 */
#include "GlobalThreadPoolHold.h"

#include <QThreadPool>

GlobalThreadPoolHold::GlobalThreadPoolHold()
{
    QThreadPool *pool = QThreadPool::globalInstance();
    m_threadCount = pool->maxThreadCount();
    for (int i = 0; i < m_threadCount; ++i) {
        pool->start([this] {
            m_started.release();
            m_go.acquire();
        });
    }
    // Returns only once all tasks run.
    m_started.acquire(m_threadCount);
}

GlobalThreadPoolHold::~GlobalThreadPoolHold()
{
    release();
    // The tasks use this object's semaphores, so they must end before it goes.
    QThreadPool::globalInstance()->waitForDone();
}

void GlobalThreadPoolHold::release()
{
    if (m_released)
        return;
    m_released = true;
    m_go.release(m_threadCount);
}
