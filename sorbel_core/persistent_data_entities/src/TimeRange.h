#pragma once

#include <QString>
#include <QtGlobal>

// An inclusive range of times (UTC milliseconds since the epoch) with a null state.
class TimeRange
{
public:
    // The null range (0, 0).
    TimeRange() = default;
    TimeRange(qint64 fromUtcMillis, qint64 toUtcMillis);

    bool isNull() const { return m_isNull; }
    qint64 fromUtcMillis() const { return m_fromUtcMillis; }
    qint64 toUtcMillis() const { return m_toUtcMillis; }

    // Whether fromUtcMillis <= utcMillis <= toUtcMillis. The null flag is not consulted: the
    // null range contains exactly the time 0.
    bool contains(qint64 utcMillis) const;

    // Both ends as UTC date-times, "Jan 1, 1970 00:00:00 - Jan 1, 1970 00:00:01"; seconds
    // are truncated. The null flag is not consulted.
    QString toString() const;

    friend bool operator==(const TimeRange &a, const TimeRange &b)
    {
        return a.m_isNull == b.m_isNull && a.m_fromUtcMillis == b.m_fromUtcMillis
            && a.m_toUtcMillis == b.m_toUtcMillis;
    }
    friend bool operator!=(const TimeRange &a, const TimeRange &b) { return !(a == b); }

private:
    bool m_isNull = true;
    qint64 m_fromUtcMillis = 0;
    qint64 m_toUtcMillis = 0;
};
