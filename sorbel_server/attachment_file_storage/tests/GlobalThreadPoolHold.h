#pragma once

#include <QSemaphore>

// Keeps every thread of the framework's global thread pool busy until release(), so that work
// started meanwhile waits in the pool's queue.
class GlobalThreadPoolHold
{
public:
    GlobalThreadPoolHold();
    ~GlobalThreadPoolHold();
    GlobalThreadPoolHold(const GlobalThreadPoolHold &) = delete;
    GlobalThreadPoolHold &operator=(const GlobalThreadPoolHold &) = delete;

    void release();

private:
    int m_threadCount = 0;
    bool m_released = false;
    QSemaphore m_started;
    QSemaphore m_go;
};
