#pragma once

#include <QElapsedTimer>
#include <QTimer>

namespace benchmark_support {

// Samples, with a 1 ms timer, how long the event loop of its thread did not come round while
// it runs: the longest gap between two ticks and how many gaps were longer than 50 ms.
class LoopStallSampler
{
public:
    LoopStallSampler();

    // Starts sampling, or resumes it after stop (the figures so far are kept): the time between
    // a stop and the next start counts in no gap.
    void start();
    void stop();

    // The longest time between two ticks, in milliseconds.
    qint64 longestStallMs() const;
    // The most CPU time the thread spent between two ticks, in milliseconds: the work of its
    // longest turn, apart from the time a loaded machine kept it off a core.
    double longestCpuTurnMs() const;
    // The gaps between ticks longer than 50 ms.
    int stallsOver50Ms() const;

private:
    QElapsedTimer m_clock;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    qint64 m_lastTickCpuNs = 0;
    qint64 m_longestCpuTurnNs = 0;
    qint64 m_longestStallMs = 0;
    int m_stallsOver50Ms = 0;
};

} // namespace benchmark_support
