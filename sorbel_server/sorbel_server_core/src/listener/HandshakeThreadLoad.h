#pragma once

#include <atomic>
#include <memory>

// How busy a listener's handshake threads are, for the defences that bite only while the
// signing of TLS handshakes is short (see UndecidedSocketCounter::beginHandshake): a thread is
// busy while handshakes of at least BusyPeers peers wait in its queue for their first step.
// Its peers take turns there (see HandshakeQueue), so one peer's backlog, a browser's burst
// say, delays each other peer by one turn only; what makes signing short for everyone is many
// peers waiting. Only the server's own work counts: a thread that is slow because other
// programs take the machine's processors, but keeps up with its handshakes, is not busy.
//
// Thread-safe: each thread tells its own queue; anyone asks.
class HandshakeThreadLoad
{
public:
    static constexpr int BusyPeers = 4;

    explicit HandshakeThreadLoad(int threadCount);

    int threadCount() const { return m_threadCount; }
    // On the thread itself (by its index): the handshakes waiting in its queue now, and the
    // peers they are of.
    void setWaiting(int thread, int handshakes, int peers);
    // Whether every thread is busy now.
    bool isEveryThreadBusy() const;
    // The handshakes waiting in every thread's queue now.
    int waiting() const;

private:
    struct Queue
    {
        std::atomic<int> handshakes {0};
        std::atomic<int> peers {0};
    };

    const int m_threadCount;
    std::unique_ptr<Queue[]> m_queues;
};
