/*
 * Builds two kinds of header value: a Base64 encoded word, which carries any Unicode text in
 * ASCII, and a date with a numeric UTC offset.
 */
#include "impl/MailHeaderFormat.h"

#include <QLocale>

namespace email_kit_impl {

QString encodeHeaderWord(const QString &text)
{
    return QStringLiteral("=?UTF-8?B?") + QString::fromLatin1(text.toUtf8().toBase64())
        + QStringLiteral("?=");
}

QString formatMailDate(const QDateTime &dateTime)
{
    const int offsetSeconds = dateTime.offsetFromUtc();
    // The sign is split off so that the divisions work on a positive number: -12600 seconds gives
    // 12600, then 3 hours and 30 minutes, written "-0330".
    const int absoluteOffset = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
    const int hours = (absoluteOffset / 3600) % 24;
    const int minutes = (absoluteOffset % 3600) / 60;
    return QLocale::c().toString(dateTime, QStringLiteral("ddd, d MMM yyyy hh:mm:ss")) + QLatin1Char(' ')
        + QLatin1Char(offsetSeconds < 0 ? '-' : '+')
        + QStringLiteral("%1").arg(hours, 2, 10, QLatin1Char('0'))
        + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'));
}

} // namespace email_kit_impl
