#pragma once

#include <QList>
#include <QString>

// The summary of a session's round-trip times: mean latency and mean jitter, in milliseconds.
class PingScore
{
public:
    PingScore() = default;
    // Both values are clamped into the 16-bit range.
    PingScore(int latencyInMillis, int jitterInMillis);

    // Latency: the truncated mean of the times; jitter: the truncated mean of the absolute
    // differences between consecutive times; (0, 0) for no times.
    static PingScore fromPingTimes(const QList<qint16> &pingTimes);

    QString toString() const;

    qint16 latencyInMillis() const { return m_latencyInMillis; }
    qint16 jitterInMillis() const { return m_jitterInMillis; }

    friend bool operator==(const PingScore &, const PingScore &) = default;

private:
    qint16 m_latencyInMillis = 0;
    qint16 m_jitterInMillis = 0;
};
