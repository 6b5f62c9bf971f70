#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QtGlobal>

// Lets a limit's Warning for one peer address through at most once per interval. Entries
// older than the interval are dropped as the table grows, so it stays small. Main thread only.
class PeerWarningLimiter
{
public:
    explicit PeerWarningLimiter(qint64 intervalMillis);

    // True when a Warning for this peer may be logged now.
    bool admit(const QHostAddress &peer);

private:
    const qint64 m_intervalMillis;
    QElapsedTimer m_clock;
    QHash<QHostAddress, qint64> m_lastWarningMillis;
};
