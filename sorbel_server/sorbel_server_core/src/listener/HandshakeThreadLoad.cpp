#include "listener/HandshakeThreadLoad.h"

#include <QtGlobal>

HandshakeThreadLoad::HandshakeThreadLoad(int threadCount)
    : m_threadCount(qMax(1, threadCount))
    , m_waiting(std::make_unique<std::atomic<int>[]>(size_t(m_threadCount)))
{
    for (int i = 0; i < m_threadCount; ++i)
        m_waiting[size_t(i)].store(0);
}

void HandshakeThreadLoad::setWaiting(int thread, int waiting)
{
    if (thread >= 0 && thread < m_threadCount)
        m_waiting[size_t(thread)].store(waiting, std::memory_order_relaxed);
}

bool HandshakeThreadLoad::isEveryThreadBusy() const
{
    for (int i = 0; i < m_threadCount; ++i) {
        if (m_waiting[size_t(i)].load(std::memory_order_relaxed) == 0)
            return false;
    }
    return true;
}

int HandshakeThreadLoad::waiting() const
{
    int waiting = 0;
    for (int i = 0; i < m_threadCount; ++i)
        waiting += m_waiting[size_t(i)].load(std::memory_order_relaxed);
    return waiting;
}
