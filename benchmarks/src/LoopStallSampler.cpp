/*
 * Keeps the wall-clock and CPU readings of the last tick and raises the maxima when a new tick
 * shows a longer gap; start() renews the readings first, so a pause is not taken for a stall.
 */
#include "LoopStallSampler.h"

#include "BenchmarkSupport.h"

#include <algorithm>

namespace benchmark_support {

LoopStallSampler::LoopStallSampler()
{
    m_clock.start();
    m_ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker, [this] {
        const qint64 now = m_clock.elapsed();
        const qint64 cpuNow = threadCpuNs();
        m_longestStallMs = std::max(m_longestStallMs, now - m_lastTick);
        m_longestCpuTurnNs = std::max(m_longestCpuTurnNs, cpuNow - m_lastTickCpuNs);
        // The comparison adds 1 or 0: a gap of 51 ms counts, one of exactly 50 ms does not.
        m_stallsOver50Ms += now - m_lastTick > 50;
        m_lastTick = now;
        m_lastTickCpuNs = cpuNow;
    });
}

void LoopStallSampler::start()
{
    m_lastTick = m_clock.elapsed();
    m_lastTickCpuNs = threadCpuNs();
    m_ticker.start(1);
}

void LoopStallSampler::stop()
{
    m_ticker.stop();
}

qint64 LoopStallSampler::longestStallMs() const
{
    return m_longestStallMs;
}

double LoopStallSampler::longestCpuTurnMs() const
{
    return double(m_longestCpuTurnNs) / 1e6;
}

int LoopStallSampler::stallsOver50Ms() const
{
    return m_stallsOver50Ms;
}

} // namespace benchmark_support
