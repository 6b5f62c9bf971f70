/*
 * Holds one pair of counters per thread in an array whose size never changes, so no lock is
 * needed. The relaxed reads make each answer an estimate: a sum over the threads may mix values of
 * slightly different moments.
 */
#include "listener/HandshakeThreadLoad.h"

#include <QtGlobal>

// At least one queue is made even for a count of 0, since a check over no threads would call them
// all busy.
HandshakeThreadLoad::HandshakeThreadLoad(int threadCount)
    : m_threadCount(qMax(1, threadCount))
    , m_queues(std::make_unique<Queue[]>(size_t(m_threadCount)))
{ }

void HandshakeThreadLoad::setWaiting(int thread, int handshakes, int peers)
{
    if (thread < 0 || thread >= m_threadCount)
        return;
    m_queues[size_t(thread)].handshakes.store(handshakes, std::memory_order_relaxed);
    m_queues[size_t(thread)].peers.store(peers, std::memory_order_relaxed);
}

bool HandshakeThreadLoad::isEveryThreadBusy() const
{
    for (int i = 0; i < m_threadCount; ++i) {
        if (m_queues[size_t(i)].peers.load(std::memory_order_relaxed) < BusyPeers)
            return false;
    }
    return true;
}

int HandshakeThreadLoad::waiting() const
{
    int waiting = 0;
    for (int i = 0; i < m_threadCount; ++i)
        waiting += m_queues[size_t(i)].handshakes.load(std::memory_order_relaxed);
    return waiting;
}
