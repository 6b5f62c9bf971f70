#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

namespace benchmark_support {

// What the kernel counts of the calling thread's time while it runs (start to stop, resumed by a
// later start): its time on a core and its time runnable but waiting for one
// (/proc/self/task/<id>/schedstat), per second of the time measured. On cores shared with busy
// processes, the wait is what the thread loses to everything else that wants those cores.
class ThreadCoreWait
{
public:
    // Of the calling thread.
    ThreadCoreWait();

    void start();
    void stop();

    // Milliseconds runnable without a core, per second measured.
    double waitMsPerSecond() const;
    // Milliseconds on a core, per second measured.
    double cpuMsPerSecond() const;
    // The mean wait each time the thread was given a core, in microseconds.
    double meanWaitPerTurnUs() const;
    // False when the kernel shows no schedstat (no figures then).
    bool isAvailable() const { return m_isAvailable; }

private:
    struct Reading
    {
        qint64 runNs = 0;
        qint64 waitNs = 0;
        qint64 turns = 0;
    };

    bool read(Reading *reading) const;

    long m_threadId = 0;
    bool m_isAvailable = true;
    bool m_isRunning = false;
    QElapsedTimer m_clock;
    Reading m_atStart;
    Reading m_total;
    qint64 m_totalNs = 0;
};

} // namespace benchmark_support
