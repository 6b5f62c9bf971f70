#pragma once

#include <QObject>

#include <functional>

class QTimer;

// Watches the event loop of the thread it lives on: a repeating 100 ms timer compares each
// tick with the previous one, and a gap of more than 200 ms is logged at Warning as a freeze
// of the gap less one interval ("Freeze for 250 millis in "MainThread""). The gaps are
// measured on a monotonic clock, so a change of the system time is not taken for a freeze.
class EventLoopFreezeLogger : public QObject
{
    Q_OBJECT

public:
    // Milliseconds on a clock that never goes back.
    using MonotonicClock = std::function<qint64()>;

    static constexpr int intervalMillis = 100;

    explicit EventLoopFreezeLogger(QObject *parent = nullptr);
    // With a clock of the caller's own in place of the system's monotonic clock.
    EventLoopFreezeLogger(MonotonicClock clock, QObject *parent);

private slots:
    void onService();

private:
    MonotonicClock m_clock;
    qint64 m_lastTickMillis = 0;
    QTimer *m_timer = nullptr;
};
