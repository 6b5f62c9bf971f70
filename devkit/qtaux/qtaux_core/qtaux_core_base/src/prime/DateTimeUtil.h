#pragma once

#include <QString>

class DateTimeUtil
{
public:
    // The instant as a UTC date-time written with QDateTime's format string; month and day
    // names are English whatever the system locale. An instant outside QDateTime's range
    // gives the empty text.
    static QString utcMillisToString(qint64 utcMillis, const QString &format);
};
