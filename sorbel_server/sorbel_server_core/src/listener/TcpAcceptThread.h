#pragma once

#include "listener/IntervalLogGate.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

// The thread on which a listener accepts its connections, so that a flood of them costs the
// listener's thread (the main thread) nothing. It waits for the listening socket with a poll of
// its own and takes what the system has queued in turns: a turn takes every queued connection,
// up to a count and a slice of time (at least one), and between turns the thread looks whether it
// is to end. Each accepted descriptor goes to the listener on this thread.
//
// Accepting pauses while the process is within its descriptor reserve below the open-file
// limit, or out of descriptors, and looks again after a back-off, without a call of accept:
// meanwhile the connections wait in the system's queue. A pause is logged once per warning
// interval, and so is its end.
class TcpAcceptThread : public QThread
{
public:
    struct Setup
    {
        // The listening socket, non-blocking; its owner closes it only after stop().
        int listeningDescriptor = -1;
        // The most connections one turn takes, and the longest it takes them (at least one is
        // taken).
        int maxAcceptsPerTurn = 256;
        qint64 sliceMillis = 10;
        // Descriptors below the open-file limit that accepting leaves free, and how long a pause
        // lasts before it looks again.
        int descriptorReserve = 256;
        int backOffMillis = 200;
        qint64 warningIntervalMillis = 60000;
        // Takes each accepted descriptor (non-blocking, close-on-exec) on this thread; it owns
        // the descriptor from then on.
        std::function<void(qintptr)> onAccepted;
        // For tests: runs on this thread before each turn (see
        // TcpListenerSettings::beforeAcceptTurn).
        std::function<void()> beforeTurn;
    };

    // Starts accepting.
    explicit TcpAcceptThread(Setup setup);
    // Stops accepting (see stop).
    ~TcpAcceptThread() override;

    // Ends accepting for good. Returns once the thread has ended: the listening descriptor is
    // no longer used and may be closed. Not from this thread.
    void stop();

    // Calls of accept, failed ones included; connections accepted; turns taken; back-offs
    // (each look that found no descriptor free counts as one).
    qint64 acceptAttempts() const { return m_acceptAttempts.load(std::memory_order_relaxed); }
    qint64 acceptedConnections() const { return m_acceptedConnections.load(std::memory_order_relaxed); }
    qint64 turns() const { return m_turns.load(std::memory_order_relaxed); }
    int backOffs() const { return m_backOffs.load(std::memory_order_relaxed); }
    bool isPaused() const { return m_isPaused.load(std::memory_order_relaxed); }
    // Blocks the calling thread until at least count connections have been accepted and handed
    // on, at most timeoutMillis; whether they have.
    bool waitForAcceptedConnections(qint64 count, int timeoutMillis) const;

protected:
    void run() override;

private:
    enum class BackOff { OutOfDescriptors, WithinReserve, AcceptFailed };

    void acceptUntilStopped();
    // Takes what the system has queued, within the turn's bounds.
    void acceptTurn();
    void backOff(BackOff reason, int error);
    // After a pause: accepting goes on when a descriptor outside the reserve is free.
    void tryResume();
    // The lowest descriptor number at which the reserve starts; -1 without a limit.
    qint64 reserveThreshold() const;

    const Setup m_setup;
    // Wakes the thread's poll when it is to end.
    int m_wakeDescriptor = -1;
    std::atomic<bool> m_isStopping {false};
    std::atomic<qint64> m_acceptAttempts {0};
    std::atomic<qint64> m_acceptedConnections {0};
    std::atomic<qint64> m_turns {0};
    std::atomic<int> m_backOffs {0};
    std::atomic<bool> m_isPaused {false};
    // When a pause looks again (steady clock, ms); this thread only.
    qint64 m_resumeLookMillis = 0;
    // Whether the current pause was logged, so that its end is logged too; this thread only.
    bool m_isPauseLogged = false;
    IntervalLogGate m_pauseLines;
    mutable std::mutex m_acceptedMutex;
    mutable std::condition_variable m_acceptedChanged;
};
