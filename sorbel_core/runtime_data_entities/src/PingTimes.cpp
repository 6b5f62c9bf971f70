/*
 * Keeps round-trip times per user and trims single time lists. A user may have several sessions,
 * held as separate entries under one key in the order they were added.
 */
#include "PingTimes.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <QStringList>

#include <algorithm>
#include <limits>

void PingTimes::insert(qint64 userId, const QList<qint16> &pingTimes)
{
    // The hint places the entry after the entries already held for the user.
    m_pingTimesByUserId.insert(m_pingTimesByUserId.upperBound(userId), userId, pingTimes);
}

QString PingTimes::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("PingTimes::toString")), QString());
    // Each session prints as its own entry, so a user with two sessions appears twice.
    for (auto it = m_pingTimesByUserId.cbegin(); it != m_pingTimesByUserId.cend(); ++it) {
        QStringList times;
        for (const qint16 time : it.value()) {
            times.append(QString::number(time));
        }
        builder.add(
            QString::number(it.key()), QLatin1Char('{') + times.join(QLatin1Char(',')) + QLatin1Char('}'));
    }
    return builder.toString();
}

void appendPingTime(QList<qint16> &pingTimes, int roundTripTimeInMillis)
{
    // Clamps before narrowing: 40000 is stored as 32767 and does not wrap to a negative time.
    pingTimes.append(static_cast<qint16>(std::clamp<int>(
        roundTripTimeInMillis, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max())));
    if (pingTimes.size() > MaxPingTimeCount) {
        pingTimes.remove(0, pingTimes.size() - MaxPingTimeCount);
    }
}

QList<qint16> lastPingTimes(const QList<qint16> &pingTimes, qsizetype maxCount)
{
    if (maxCount <= 0) {
        return {};
    }
    // Capping the count at the size keeps the start from going negative: for 5 times, a count of 2
    // starts at 3 and a count of 9 starts at 0.
    return pingTimes.mid(pingTimes.size() - qMin(maxCount, pingTimes.size()));
}
