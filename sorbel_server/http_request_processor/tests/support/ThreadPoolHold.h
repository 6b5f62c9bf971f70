#pragma once

#include <QRunnable>
#include <QSemaphore>
#include <QThreadPool>

namespace http_test {

// Holds every thread of the global pool until it goes (or release is called), so that work
// handed to the pool waits while the test looks at the main thread.
class ThreadPoolHold
{
public:
    ThreadPoolHold()
        : m_threadCount(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int n = 0; n < m_threadCount; ++n) {
            QThreadPool::globalInstance()->start(QRunnable::create([this] {
                m_started.release();
                m_release.acquire();
            }));
        }
        m_started.acquire(m_threadCount);
    }
    ~ThreadPoolHold() { release(); }

    ThreadPoolHold(const ThreadPoolHold &) = delete;
    ThreadPoolHold &operator=(const ThreadPoolHold &) = delete;

    void release()
    {
        if (!m_isReleased) {
            m_isReleased = true;
            m_release.release(m_threadCount);
        }
    }

private:
    const int m_threadCount;
    QSemaphore m_started;
    QSemaphore m_release;
    bool m_isReleased = false;
};

} // namespace http_test
