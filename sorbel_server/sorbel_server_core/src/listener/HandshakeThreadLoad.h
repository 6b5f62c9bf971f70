#pragma once

#include <atomic>
#include <memory>

// How busy a listener's handshake threads are, for the defences that bite only while the
// signing of TLS handshakes is short (see UndecidedSocketCounter::beginHandshake): a thread is
// busy while handshakes it has let begin wait in its queue for their first step (see
// HandshakeQueue). Only the server's own work counts: a thread that is slow because other
// programs take the machine's processors, but keeps up with its handshakes, is not busy.
//
// Thread-safe: each thread tells its own queue; anyone asks.
class HandshakeThreadLoad
{
public:
    explicit HandshakeThreadLoad(int threadCount);

    int threadCount() const { return m_threadCount; }
    // On the thread itself (by its index): the handshakes waiting in its queue now.
    void setWaiting(int thread, int waiting);
    // Whether every thread has handshakes waiting now.
    bool isEveryThreadBusy() const;
    // The handshakes waiting in every thread's queue now.
    int waiting() const;

private:
    const int m_threadCount;
    std::unique_ptr<std::atomic<int>[]> m_waiting;
};
