/*
 * Writes log lines to a file that is replaced when it grows too large. writeLine closes a file
 * beyond the size limit and opens the next one on demand; a successful opening resets the byte
 * count and then removes old files. The configuration comes in with each line, so changed limits
 * apply without reopening.
 */
#include "impl/LogFileWriter.h"

#include "impl/LogFolders.h"

#include <QDateTime>
#include <QFileInfo>

namespace application_logger_impl {

namespace {
// How many names with a sequence number an opening tries when the plain name is taken
// (several files opened within one millisecond).
constexpr int maxLogFileSequenceNumber = 1000;
} // namespace

LogFileWriter::LogFileWriter()
    : LogFileWriter([] { return QDateTime::currentMSecsSinceEpoch(); })
{ }

// The clock is used only to name new files, so a caller can supply its own to get predictable
// names.
LogFileWriter::LogFileWriter(UtcClock clock)
    : m_clock(std::move(clock))
{ }

void LogFileWriter::writeLine(const ApplicationLoggerConfig &config, const QByteArray &line)
{
    // The size is checked before the write, so a file can pass the limit by its last line. With a
    // limit of 1000, a file of 990 bytes takes a line of 50 and ends at 1040; the next line goes
    // to a new file. Exactly 1000 is not yet over.
    if (m_file.isOpen() && m_fileSize > config.m_maxLogFileSize)
        m_file.close();
    if (!m_file.isOpen() && !openNewFile(config))
        return;
    const qint64 written = m_file.write(line);
    if (written > 0)
        m_fileSize += written;
    else if (written == 0)
        m_file.close();
}

// m_fileSize keeps its old value here; it is read only while a file is open, and openNewFile sets
// it to 0.
void LogFileWriter::close()
{
    m_file.close();
}

QString LogFileWriter::currentFilePath() const
{
    return m_file.isOpen() ? m_file.fileName() : QString();
}

QString LogFileWriter::fileNameForTime(qint64 utcMillis)
{
    return QDateTime::fromMSecsSinceEpoch(utcMillis, Qt::UTC)
               .toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss-zzz"))
        + QStringLiteral(".log");
}

bool LogFileWriter::openNewFile(const ApplicationLoggerConfig &config)
{
    const QString dirPath = LogFolders::logsDir(config.m_logsDir).absolutePath();
    const QString baseName = fileNameForTime(m_clock());
    for (int sequenceNumber = 0; sequenceNumber <= maxLogFileSequenceNumber; ++sequenceNumber) {
        const QString path = QDir::toNativeSeparators(
            dirPath + u'/' + LogFolders::withSequenceNumber(baseName, sequenceNumber));
        m_file.setFileName(path);
        // NewOnly refuses an existing file, so an earlier log is never truncated and a taken name
        // leads to the next number.
        if (m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::NewOnly)) {
            m_fileSize = 0;
            // Runs only after the new file is open, so a failed opening deletes no old logs.
            removeOldFiles(config);
            return true;
        }
        // The open failed although the name is free, so another number would not help.
        if (!QFileInfo::exists(path))
            return false;
    }
    return false;
}

void LogFileWriter::removeOldFiles(const ApplicationLoggerConfig &config)
{
    const QFileInfo current(m_file.fileName());
    QFileInfoList files = LogFolders::logFiles(current.absoluteDir());
    // The file just opened stays whatever the listing order says.
    files.removeIf([&current](const QFileInfo &info) { return info == current; });
    // The open file counts as one of the allowed files. With a maximum of 3 and five others, two
    // are kept and indexes 0 to 2, the oldest, are removed. A maximum of 0 or 1 removes all the
    // others.
    const qsizetype keepOthers = qMax(0, config.m_maxLogFiles - 1);
    for (qsizetype i = 0; i + keepOthers < files.size(); ++i)
        QFile::remove(files.at(i).absoluteFilePath());
}

} // namespace application_logger_impl
