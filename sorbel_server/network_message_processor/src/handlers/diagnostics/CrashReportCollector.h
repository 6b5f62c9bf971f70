#pragma once

#include <QFileInfoList>
#include <QStringList>
#include <QtGlobal>

namespace network_message_processor_impl {

// Reads crash-report files into the texts of a crash-reports answer: newest first, each
// "File: " + path + "\r\n\r\n" + the content decoded as UTF-8, at most limit texts. A file that
// cannot be opened is skipped and not counted. The texts, as the answer encodes them (4 bytes
// of length and the UTF-8 bytes each), stay within the byte budget: collecting stops before a
// text that would pass it, and a newest file that alone passes it is cut to fit. Never reads
// more of a file than could fit.
class CrashReportCollector
{
public:
    static QStringList collect(const QFileInfoList &filesOldestFirst, qint32 limit, qint64 budgetInBytes);

private:
    // The longest prefix of valid UTF-8 bytes of at most maxSize bytes, not ending inside a
    // character.
    static QByteArray cutUtf8(const QByteArray &utf8, qint64 maxSize);
};

} // namespace network_message_processor_impl
