#pragma once

#include <QtGlobal>

#include <atomic>
#include <mutex>

// How the accept threads of one listening socket share it. The first of them (the leader)
// alone waits for the listening socket, so that while it keeps up a new connection wakes one
// thread, not whichever of several is idle: woken less often, the leader takes more connections
// per wake, and finds their first bytes already there more often, than threads that each take
// one connection the moment it comes and wake again for its bytes.
//
// The other threads stand by: each waits for one timer of the socket's (see descriptor), which
// wakes one of them at a time, and a thread so woken looks (see look) and takes a turn only
// while connections wait and the leader is behind:
// - its last turn ended at its bounds (its slice of time) rather than with the queue
//   empty: the timer fires at once, and goes on firing while the threads' turns show a queue;
// - it has been away from the listening socket for a look period (busy in a turn, or with its
//   watched connections);
// - it has not woken for the listening socket since the look before, and connections waited at
//   both looks: it was woken and waits for its share of a core.
// So a held or starved leader does not stop accepting, and a flood gets more than one thread.
// The leader starts the timer as it wakes for the listening socket; it fires once per look
// period and stops when a look finds nothing waiting and the leader at rest, so that an idle
// listener wakes no thread, nor a leader that keeps up more than one standby thread per period.
//
// Thread-safe.
class AcceptStandby
{
public:
    // A timer for the standby threads of a listening socket; see isValid.
    AcceptStandby(int listeningDescriptor, qint64 lookMillis);
    ~AcceptStandby();
    AcceptStandby(const AcceptStandby &) = delete;
    AcceptStandby &operator=(const AcceptStandby &) = delete;

    // Whether the system gave a timer.
    bool isValid() const { return m_timerDescriptor >= 0; }
    // The timer, for the standby threads' waits (readable when it fires).
    int descriptor() const { return m_timerDescriptor; }

    // The leader has left its wait (steady milliseconds); it takes a turn at the listening
    // socket, which starts the timer if it does not run; it rests in its wait again.
    void leaderWakes(qint64 nowMillis);
    void leaderTakesTurn();
    void leaderRests();
    // The leader's accepting pauses (see TcpAcceptThread), and ends its pause: the standby
    // threads take no turn meanwhile.
    void setLeaderPaused(bool isPaused);
    // A turn of any of the threads ended at its bounds, with connections perhaps left.
    void showQueue();

    // A standby thread found the timer fired: takes its expiry and looks; whether the thread
    // is to take a turn now (never when another thread took the expiry first).
    bool look(qint64 nowMillis);

private:
    enum class Start { AfterPeriod, AtOnce };

    void start(Start start);
    void stop();

    const int m_listeningDescriptor;
    const qint64 m_lookMillis;
    int m_timerDescriptor = -1;
    // When the leader left its wait (steady ms), or -1 while it rests there.
    std::atomic<qint64> m_leaderAwaySince {-1};
    // The leader's wakes for the listening socket.
    std::atomic<quint64> m_leaderWakes {0};
    std::atomic<bool> m_isLeaderPaused {false};
    std::atomic<bool> m_isQueueShown {false};
    // Whether the timer runs (it is started by whoever finds it not running).
    std::atomic<bool> m_isRunning {false};
    // The look before: whether connections waited, and the leader's wakes then.
    std::mutex m_lookMutex;
    bool m_wereWaiting = false;
    quint64 m_leaderWakesAtLook = 0;
};
