#pragma once

#include <QList>
#include <QMultiMap>
#include <QString>

// The recent round-trip times of every session, by user: one list per session, oldest time
// first, in milliseconds.
class PingTimes
{
public:
    // Adds one session's times after the sessions already held for the user.
    void insert(qint64 userId, const QList<qint16> &pingTimes);

    const QMultiMap<qint64, QList<qint16>> &pingTimesByUserId() const { return m_pingTimesByUserId; }

    // PingTimes[7={12,15,11}, 7={40,38}]
    QString toString() const;

private:
    QMultiMap<qint64, QList<qint16>> m_pingTimesByUserId;
};

// The most round-trip times a session keeps.
inline constexpr qsizetype MaxPingTimeCount = 64;

// Appends one round-trip time, clamped into the 16-bit range, and drops the oldest entries
// beyond MaxPingTimeCount.
void appendPingTime(QList<qint16> &pingTimes, int roundTripTimeInMillis);

// The newest min(maxCount, size) times, oldest first; none for a count of 0 or less.
QList<qint16> lastPingTimes(const QList<qint16> &pingTimes, qsizetype maxCount);
