#pragma once

#include "listener/AcceptStandby.h"
#include "listener/IntervalLogGate.h"

#include <QHostAddress>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// A thread on which a listener accepts its connections, so that a flood of them costs the
// listener's thread (the main thread) nothing. It waits for the listening socket with an epoll
// of its own and takes what the system has queued in turns: a turn takes every queued
// connection, up to a slice of time (at least one), and between turns the thread
// looks whether it is to end. Each accepted descriptor goes to the listener on this thread.
// Several of them may share one listening socket, so that accepting keeps up with a flood when
// the machine is busy and each thread gets only its share of a core: the first waits for the
// socket, the others stand by and take turns only while it is behind (see AcceptStandby).
//
// The same wait watches accepted descriptors that the listener keeps on this thread (see
// watch): one that has something to read, or has ended, goes to the listener's onReadable, and
// the listener's onTimer runs at the times it asks for, so that connections which have sent
// nothing yet cost no thread hop and no socket object.
//
// Accepting pauses while the process is within its descriptor reserve below the open-file
// limit, or out of descriptors, and looks again after a back-off, without a call of accept:
// meanwhile the connections wait in the system's queue. A pause is logged once per warning
// interval, and so is its end. The turns read the open-file limit again once per
// openFileLimitLookMillis (it changes rarely: the server raises it as it starts), a pause each
// time it looks again.
class TcpAcceptThread : public QThread
{
public:
    static constexpr int AutomaticDescriptorReserve = -1;
    static constexpr int DefaultDescriptorReserve = 256;
    // The reserve that applies below an open-file limit (-1: none known, and no reserve): the
    // configured one, or with AutomaticDescriptorReserve the default, but no more than a
    // quarter of a limit below 1,024; a configured reserve that is not below the limit would
    // leave nothing to accept with, and is a quarter of it as well.
    static int descriptorReserveFor(int configured, qint64 limit);

    // Connections accepted by the threads that share it, and their change.
    class Tally
    {
    public:
        qint64 count() const { return m_count.load(std::memory_order_relaxed); }
        void add(qint64 accepted);
        // Blocks the calling thread until the count is at least count, at most timeoutMillis;
        // whether it is.
        bool waitFor(qint64 count, int timeoutMillis) const;

    private:
        std::atomic<qint64> m_count {0};
        mutable std::mutex m_mutex;
        mutable std::condition_variable m_changed;
    };

    // What a thread of several that share a listening socket does (see AcceptStandby).
    enum class Role { Leader, Standby };

    struct Setup
    {
        // The listening socket, non-blocking; its owner closes it only after stop().
        int listeningDescriptor = -1;
        // The threads of one listening socket share one; null for a thread alone, which leads.
        // A standby thread needs a valid one.
        std::shared_ptr<AcceptStandby> standby;
        Role role = Role::Leader;
        // The longest one turn takes connections (at least one is taken).
        qint64 sliceMillis = 10;
        // Descriptors below the open-file limit that accepting leaves free (see
        // descriptorReserveFor), and how long a pause lasts before it looks again.
        int descriptorReserve = AutomaticDescriptorReserve;
        int backOffMillis = 200;
        qint64 openFileLimitLookMillis = 1000;
        qint64 warningIntervalMillis = 60000;
        // The lines about pauses, shared by the threads of one listening socket (null: its own,
        // one per warning interval).
        std::shared_ptr<IntervalLogGate> pauseLines;
        // What the threads of one listening socket have accepted (null: its own).
        std::shared_ptr<Tally> tally;
        // Whether it says at start that a low open-file limit scales the reserve down (one of
        // the threads of a listening socket says it).
        bool tellsReserve = true;
        // Takes each accepted descriptor (non-blocking, close-on-exec) on this thread, with the
        // peer address the system gave as it accepted (null when it gave none); it owns the
        // descriptor from then on.
        std::function<void(qintptr descriptor, const QHostAddress &peer)> onAccepted;
        // Runs on this thread for a watched descriptor (see watch) that has something to read,
        // or whose peer has ended or failed (hasEnded); the tag given to watch. The descriptor
        // stays watched until the call unwatches or closes it.
        std::function<void(int descriptor, quint32 tag, bool hasEnded)> onReadable;
        // Runs on this thread after every wait, with the steady clock's milliseconds; returns
        // when it is to run again at the latest (steady milliseconds), or -1 for no time.
        std::function<qint64(qint64 nowMillis)> onTimer;
        // Runs on this thread as it ends, before stop() returns: what it still watches is the
        // caller's to hand on or close.
        std::function<void()> onEnd;
        // For tests: runs on this thread before each turn (see
        // TcpListenerSettings::beforeAcceptTurn).
        std::function<void()> beforeTurn;
        // For tests: runs on the thread that calls stop(), once this thread has been told to end
        // and before stop() waits for it (see TcpListenerSettings::onAcceptingEnds).
        std::function<void()> onStopping;
    };

    // Ready to accept; start() starts the thread.
    explicit TcpAcceptThread(Setup setup);
    // Stops accepting (see stop).
    ~TcpAcceptThread() override;

    // On this thread only (from the setup's functions): watches an accepted descriptor until
    // unwatch, or until it is closed (the tag comes back with onReadable); false when the system
    // refused.
    bool watch(int descriptor, quint32 tag);
    void unwatch(int descriptor);

    // Ends accepting for good. Returns once the thread has ended: the listening descriptor is
    // no longer used and may be closed. Not from this thread.
    void stop();
    // Tells the thread to end without waiting for it (stop() then waits); several threads are
    // told at once so that none takes a connection meanwhile.
    void requestStop();
    // From any thread: the thread looks at its watched descriptors and times at once (see
    // Setup::onTimer).
    void wake();

    // Calls of accept, failed ones included; connections accepted; turns taken; back-offs
    // (each look that found no descriptor free counts as one).
    qint64 acceptAttempts() const { return m_acceptAttempts.load(std::memory_order_relaxed); }
    qint64 acceptedConnections() const { return m_acceptedConnections.load(std::memory_order_relaxed); }
    qint64 turns() const { return m_turns.load(std::memory_order_relaxed); }
    int backOffs() const { return m_backOffs.load(std::memory_order_relaxed); }
    bool isPaused() const { return m_isPaused.load(std::memory_order_relaxed); }
    // Blocks the calling thread until at least count connections have been accepted and handed
    // on (by the threads that share the tally), at most timeoutMillis; whether they have.
    bool waitForAcceptedConnections(qint64 count, int timeoutMillis) const;

protected:
    void run() override;

private:
    enum class BackOff { OutOfDescriptors, WithinReserve, AcceptFailed };
    // How a turn ended: with the system's queue empty, at its bounds (its slice of
    // time: connections may be left), or stopped (a pause, or the thread ends).
    enum class TurnEnd { QueueEmpty, AtBounds, Stopped };
    enum class LimitRead { WithinPeriod, Now };

    void acceptUntilStopped();
    // The leader watches the listening socket, or stops watching it during a pause.
    void watchListening(bool isWatched);
    // Takes what the system has queued, within the turn's bounds.
    TurnEnd acceptTurn();
    bool isLeading() const { return m_setup.role == Role::Leader && m_setup.standby; }
    void backOff(BackOff reason, int error);
    // After a pause: accepting goes on when a descriptor outside the reserve is free.
    void tryResume();
    // The open-file limit (-1: none known), read again when asked or once its period has
    // passed; this thread only.
    qint64 openFileLimit(LimitRead read, qint64 nowMillis);
    // The lowest descriptor number at which the reserve starts below a limit; -1 without one.
    qint64 reserveThreshold(qint64 limit) const;

    const Setup m_setup;
    // Wakes the thread's wait when it is to end, or to look at its watched descriptors.
    int m_wakeDescriptor = -1;
    // The wait: the wake descriptor, the listening socket (the leader, but during a pause) or
    // the standby timer, and the watched descriptors.
    int m_epollDescriptor = -1;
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
    // The limit last read, and when (steady clock, ms; none yet: the first turn reads it); this
    // thread only.
    qint64 m_openFileLimit = -1;
    qint64 m_openFileLimitReadMillis = 0;
    bool m_isOpenFileLimitRead = false;
    const std::shared_ptr<IntervalLogGate> m_pauseLines;
    const std::shared_ptr<Tally> m_tally;
};
