#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <limits>

// Lets one line about a condition of the whole process through per interval, from any thread:
// a condition that lasts (no descriptors left, a full queue) is logged once, not per event.
class IntervalLogGate
{
public:
    explicit IntervalLogGate(qint64 intervalMillis)
        : m_intervalMillis(intervalMillis)
    { }

    bool admit()
    {
        const qint64 now = nowMillis();
        qint64 last = m_lastMillis.load(std::memory_order_relaxed);
        while (last == NeverMillis || now - last >= m_intervalMillis) {
            if (m_lastMillis.compare_exchange_weak(last, now, std::memory_order_relaxed))
                return true;
        }
        return false;
    }

private:
    static constexpr qint64 NeverMillis = std::numeric_limits<qint64>::min();

    static qint64 nowMillis()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    const qint64 m_intervalMillis;
    std::atomic<qint64> m_lastMillis {NeverMillis};
};
