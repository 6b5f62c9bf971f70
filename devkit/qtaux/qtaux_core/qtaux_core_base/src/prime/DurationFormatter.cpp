/*
 * Splits a duration into units, each appendUnit call taking what the larger units left, so the
 * calls must run from days down to milliseconds.
 */
#include "prime/DurationFormatter.h"

QString DurationFormatter::format(qint64 milliseconds)
{
    // Unsigned, so that the smallest 64-bit value has an absolute value too.
    quint64 rest = milliseconds < 0 ? 0 - quint64(milliseconds) : quint64(milliseconds);
    QString text;
    const auto appendUnit = [&text, &rest](quint64 unitMilliseconds, const char *suffix) {
        const quint64 count = rest / unitMilliseconds;
        rest %= unitMilliseconds;
        // Once a unit is written, smaller ones follow even at zero: 3600000 gives 1h:0m:0s:0z.
        if (count > 0 || !text.isEmpty()) {
            text += QString::number(count) + QLatin1String(suffix);
        }
    };
    appendUnit(86400000, "d:");
    appendUnit(3600000, "h:");
    appendUnit(60000, "m:");
    appendUnit(1000, "s:");
    appendUnit(1, "z");
    // The sign comes last, because a non-empty text would make appendUnit write leading zero
    // units.
    if (milliseconds < 0) {
        text.prepend(QLatin1Char('-'));
    }
    return text;
}
