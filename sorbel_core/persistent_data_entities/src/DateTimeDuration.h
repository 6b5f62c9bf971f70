#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The date and length of a meeting: start (UTC milliseconds) and duration (milliseconds).
class DateTimeDuration
{
public:
    // The null value (0, 0).
    DateTimeDuration() = default;
    DateTimeDuration(qint64 dateTimeUtcMillis, qint64 durationMillis);

    bool isNull() const { return m_isNull; }
    qint64 dateTimeUtcMillis() const { return m_dateTimeUtcMillis; }
    qint64 durationMillis() const { return m_durationMillis; }

    // Empty bytes give the null value, 16 bytes (start, duration, little-endian) a value that
    // is not null; any other length is logged at Critical and gives the null value.
    static DateTimeDuration fromByteArray(const QByteArray &serializedForm);
    // Empty for the null value, else 16 bytes.
    QByteArray toByteArray() const;

    // DateTimeDuration[Null] or DateTimeDuration[m_dateTimeUtcMillis=... (<local time>),
    // m_durationMillis=...]
    QString toDebugString() const;

    friend bool operator==(const DateTimeDuration &a, const DateTimeDuration &b)
    {
        return a.m_isNull == b.m_isNull && a.m_dateTimeUtcMillis == b.m_dateTimeUtcMillis
            && a.m_durationMillis == b.m_durationMillis;
    }
    friend bool operator!=(const DateTimeDuration &a, const DateTimeDuration &b) { return !(a == b); }

private:
    bool m_isNull = true;
    qint64 m_dateTimeUtcMillis = 0;
    qint64 m_durationMillis = 0;
};
