#include "TimeRange.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

QString utcText(qint64 utcMillis)
{
    // The format form of QDateTime::toString uses English month names whatever the locale.
    return QDateTime::fromMSecsSinceEpoch(utcMillis, QTimeZone::utc())
        .toString(QStringLiteral("MMM d, yyyy HH:mm:ss"));
}

} // namespace

TimeRange::TimeRange(qint64 fromUtcMillis, qint64 toUtcMillis)
    : m_isNull(false)
    , m_fromUtcMillis(fromUtcMillis)
    , m_toUtcMillis(toUtcMillis)
{ }

bool TimeRange::contains(qint64 utcMillis) const
{
    return m_fromUtcMillis <= utcMillis && utcMillis <= m_toUtcMillis;
}

QString TimeRange::toString() const
{
    return utcText(m_fromUtcMillis) + QStringLiteral(" - ") + utcText(m_toUtcMillis);
}
