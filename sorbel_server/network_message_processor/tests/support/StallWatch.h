#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>

namespace processor_test {

// The longest time the main thread's event loop did not come round while the watch ran: a
// timer of 1 ms notes the gap between its ticks.
class StallWatch
{
public:
    StallWatch()
    {
        QObject::connect(&m_ticker, &QTimer::timeout, &m_ticker, [this] {
            const qint64 now = m_clock.elapsed();
            m_longestStall = std::max(m_longestStall, now - m_lastTick);
            m_lastTick = now;
        });
    }

    void start()
    {
        m_clock.start();
        m_lastTick = 0;
        m_longestStall = 0;
        m_ticker.start(1);
    }
    void stop() { m_ticker.stop(); }

    qint64 longestStall() const { return m_longestStall; }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_lastTick = 0;
    qint64 m_longestStall = 0;
};

} // namespace processor_test
