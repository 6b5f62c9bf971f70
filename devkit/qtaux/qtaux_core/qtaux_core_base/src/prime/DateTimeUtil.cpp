/*
 * Formats epoch milliseconds through a UTC date-time and the C locale, independent of the system's
 * time zone.
 */
#include "prime/DateTimeUtil.h"

#include <QDateTime>
#include <QLocale>

QString DateTimeUtil::utcMillisToString(qint64 utcMillis, const QString &format)
{
    const QDateTime dateTime = QDateTime::fromMSecsSinceEpoch(utcMillis, Qt::UTC);
    if (!dateTime.isValid()) {
        return QString();
    }
    return QLocale::c().toString(dateTime, format);
}
