#include "handlers/diagnostics/CrashReportCollector.h"

#include <QFile>

namespace network_message_processor_impl {

namespace {

// The length field before each text of a string list.
constexpr qint64 CrashReportTextOverhead = 4;

} // namespace

QStringList CrashReportCollector::collect(
    const QFileInfoList &filesOldestFirst, qint32 limit, qint64 budgetInBytes)
{
    QStringList texts;
    qint64 usedBytes = 0;
    for (qsizetype i = filesOldestFirst.size() - 1; i >= 0 && texts.size() < limit; --i) {
        const qint64 room = budgetInBytes - usedBytes - CrashReportTextOverhead;
        if (room <= 0)
            break;
        const QString path = filesOldestFirst.at(i).filePath();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray header = (QStringLiteral("File: ") + path + QStringLiteral("\r\n\r\n")).toUtf8();
        // One byte more than could fit tells whether the whole file does.
        const QByteArray content = file.read(qMax<qint64>(0, room - header.size()) + 1);
        const QByteArray utf8 = header + QString::fromUtf8(content).toUtf8();
        if (utf8.size() <= room && file.atEnd()) {
            texts.append(QString::fromUtf8(utf8));
            usedBytes += CrashReportTextOverhead + utf8.size();
            continue;
        }
        // Too large: the newest readable report is cut to fit, an older one ends the list.
        if (texts.isEmpty())
            texts.append(QString::fromUtf8(cutUtf8(utf8, room)));
        break;
    }
    return texts;
}

QByteArray CrashReportCollector::cutUtf8(const QByteArray &utf8, qint64 maxSize)
{
    if (utf8.size() <= maxSize)
        return utf8;
    qsizetype end = qsizetype(maxSize);
    // Back to the first byte of the character that the cut would split.
    while (end > 0 && (static_cast<unsigned char>(utf8.at(end)) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

} // namespace network_message_processor_impl
