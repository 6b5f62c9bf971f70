#include "misc/DataSizeFormatter.h"

#include <QDebug>

namespace {

constexpr int GroupCount = 7;

} // namespace

QString DataSizeFormatter::format(qint64 dataSize)
{
    if (dataSize < 0) {
        qCritical() << "Invalid dataSize:" << dataSize;
        dataSize = 0;
    }
    // Groups of 10 bits: bytes, KB, MB, GB, TB, PB and EB.
    qint64 groups[GroupCount];
    int unit = -1;
    for (int i = 0; i < GroupCount; ++i) {
        groups[i] = (dataSize >> (10 * i)) & 0x3FF;
        if (groups[i] > 0) {
            unit = i;
        }
    }
    // 1000 to 1023 of a unit are shown as a fraction of the next one.
    if (unit == -1 || groups[unit] > 999) {
        ++unit;
    }
    const qint64 number = unit < GroupCount ? groups[unit] : 0;
    QString text = QString::number(number);
    if (unit > 0 && text.size() < 3) {
        const qint64 fraction = groups[unit - 1] * 100 / 1024;
        const QString digits = QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
        text += QLatin1Char('.') + (text.size() == 1 ? digits : digits.left(1));
    }
    return text + unitName(unit);
}

QString DataSizeFormatter::unitName(int index)
{
    static const char *const names[] = {"B", "KB", "MB", "GB", "TB", "PB", "EB"};
    if (index < 0 || index >= GroupCount) {
        return QStringLiteral("?");
    }
    return QString::fromLatin1(names[index]);
}
