/*
 * Reduces a list of round-trip times to a mean latency and a mean jitter, both narrowed to 16 bits
 * by clamping, so an oversized value stops at the limit instead of wrapping.
 */
#include "PingScore.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

qint16 clampedToInt16(qint64 value)
{
    return static_cast<qint16>(
        std::clamp<qint64>(value, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max()));
}

} // namespace

PingScore::PingScore(int latencyInMillis, int jitterInMillis)
    : m_latencyInMillis(clampedToInt16(latencyInMillis))
    , m_jitterInMillis(clampedToInt16(jitterInMillis))
{ }

PingScore PingScore::fromPingTimes(const QList<qint16> &pingTimes)
{
    const qsizetype count = pingTimes.size();
    if (count == 0) {
        return PingScore();
    }
    // 64-bit sums: no list length can make them overflow.
    qint64 timeSum = 0;
    qint64 differenceSum = 0;
    // For 10, 20, 15 the times sum to 45 and the differences to 10 + 5 = 15, giving latency 45 / 3
    // = 15 and jitter 15 / 2 = 7.
    for (qsizetype i = 0; i < count; ++i) {
        timeSum += pingTimes.at(i);
        if (i > 0) {
            differenceSum += std::abs(qint64(pingTimes.at(i)) - qint64(pingTimes.at(i - 1)));
        }
    }
    // One time has no neighbour, so its jitter is 0 and the division by zero is avoided.
    const qint64 jitter = count > 1 ? differenceSum / (count - 1) : 0;
    PingScore score;
    score.m_latencyInMillis = clampedToInt16(timeSum / count);
    // Two 16-bit times can differ by up to 65535, so the jitter can need this clamp.
    score.m_jitterInMillis = clampedToInt16(jitter);
    return score;
}

QString PingScore::toString() const
{
    ToStringBuilder builder(
        StringUtil::shortClassNameFromFullMethodName(QStringLiteral("PingScore::toString")), QString());
    builder.add(QStringLiteral("m_latencyInMillis"), QString::number(m_latencyInMillis));
    builder.add(QStringLiteral("m_jitterInMillis"), QString::number(m_jitterInMillis));
    return builder.toString();
}
