#include "texts/PercentFormatter.h"

#include <cmath>
#include <limits>

namespace {

// Truncates toward zero; a value without an int representation (not a number, infinite or
// out of range) becomes the smallest int.
int truncatedToInt(double value)
{
    if (!std::isfinite(value) || value <= static_cast<double>(std::numeric_limits<int>::min()) - 1.0
        || value >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

} // namespace

QString PercentFormatter::format(double part, double total)
{
    if (total == 0)
        return QStringLiteral("00.00%");

    double scaled = part / total * 10000;
    // Half away from zero; a value that is not a number takes the subtracting branch.
    if (scaled >= 0)
        scaled += 0.5;
    else
        scaled -= 0.5;

    QString text = QString::number(truncatedToInt(scaled) / 100.0, 'g', 6);
    const qsizetype dotPosition = text.indexOf(QLatin1Char('.'));
    if (dotPosition < 0)
        text += QStringLiteral(".00%");
    else if (dotPosition == text.size() - 2)
        text += QStringLiteral("0%");
    else
        text += QLatin1Char('%');
    return text;
}
