/*
 * Decides where log files and crash reports live and which files in those folders belong to the
 * logger. Folder lookups try a preferred place, create it if needed and fall back to the current
 * folder in the end. The listings take "*.log" files, keep the names that fit a fixed template and
 * sort them oldest first, an order that the removal of old logs relies on. The only shared state
 * is the application data folder override, which has its own mutex and so can be used without the
 * logger's lock.
 */
#include "impl/LogFolders.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

#include <algorithm>

namespace application_logger_impl {

namespace {

const QLatin1StringView logSuffix(".log");

struct ApplicationDataDirOverride
{
    QMutex mutex;
    QString path;
};

// Created on first use, so it also works when called during the initialization of other static
// objects.
ApplicationDataDirOverride &applicationDataDirOverride()
{
    static ApplicationDataDirOverride instance;
    return instance;
}

// An empty path counts as a failure, which sends the caller to its next fallback. A folder that
// already exists counts as success.
bool makePath(const QString &path)
{
    return !path.isEmpty() && QDir().mkpath(path);
}

// Whether the name is the template ('D' a digit, any other character itself), followed by
// an optional "-" and a sequence number, and ".log".
bool matchesNameTemplate(const QString &name, QLatin1StringView nameTemplate)
{
    const qsizetype templateSize = nameTemplate.size();
    // The length check comes first because the loop below reads the name at each template position
    // without testing its end.
    if (name.size() < templateSize + logSuffix.size() || !name.endsWith(logSuffix))
        return false;
    for (qsizetype i = 0; i < templateSize; ++i) {
        const QChar c = name.at(i);
        if (nameTemplate.at(i) == QLatin1Char('D') ? !(c >= u'0' && c <= u'9') : c != nameTemplate.at(i))
            return false;
    }
    const qsizetype restEnd = name.size() - logSuffix.size();
    if (restEnd == templateSize)
        return true;
    // What remains must be "-" and one to nine digits. The limit keeps the number within an int,
    // since 999999999 is below 2147483647.
    if (name.at(templateSize) != u'-' || restEnd - templateSize < 2 || restEnd - templateSize > 10)
        return false;
    for (qsizetype i = templateSize + 1; i < restEnd; ++i) {
        if (!(name.at(i) >= u'0' && name.at(i) <= u'9'))
            return false;
    }
    return true;
}

// These templates mirror the date formats in LogFileWriter::fileNameForTime and
// CrashReportUtil::newCrashReportFileName. If a format changes on one side only, the new files are
// no longer listed or cleaned up.
const QLatin1StringView logNameTemplate("DDDD-DD-DD-DD-DD-DD-DDD");
const QLatin1StringView crashNameTemplate("crash-DD-DD-DDDD-DD-DD-DD");

// Expects a name that has passed matchesNameTemplate. For a log name ending in "-12.log" the
// template takes 23 characters and the rest ends at 26, so the two digits from position 24 give
// 12. A plain name gives 0 and so sorts before "-1".
int sequenceNumberOf(const QString &name, qsizetype templateSize)
{
    const qsizetype restEnd = name.size() - logSuffix.size();
    if (restEnd <= templateSize + 1)
        return 0;
    return name.mid(templateSize + 1, restEnd - templateSize - 1).toInt();
}

// Holds the sort keys of one file, read once before sorting, so a file that is written meanwhile
// cannot change its place halfway through the sort.
struct SortableEntry
{
    QFileInfo info;
    qint64 modifiedMillis = 0;
    QString timeKey;
    int sequenceNumber = 0;
};

// The modification time decides first; the time in the name and then the sequence number settle
// ties. Comparing the number as an int puts "-2" before "-10", which a text comparison would not.
QFileInfoList sortedOldestFirst(std::vector<SortableEntry> entries)
{
    std::sort(entries.begin(), entries.end(), [](const SortableEntry &a, const SortableEntry &b) {
        if (a.modifiedMillis != b.modifiedMillis)
            return a.modifiedMillis < b.modifiedMillis;
        if (a.timeKey != b.timeKey)
            return a.timeKey < b.timeKey;
        return a.sequenceNumber < b.sequenceNumber;
    });
    QFileInfoList result;
    result.reserve(qsizetype(entries.size()));
    for (SortableEntry &entry : entries)
        result.append(std::move(entry.info));
    return result;
}

QFileInfoList candidateFiles(const QDir &dir)
{
    // Leaves out symbolic links and folders. The wildcard is only a first selection, as the
    // callers still check the full name, and sorting is left to sortedOldestFirst.
    return dir.entryInfoList(
        {QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::NoSort);
}

} // namespace

// An empty path switches the override off again. Folders already returned and files already open
// are not affected.
void LogFolders::setApplicationDataDir(const QString &path)
{
    ApplicationDataDirOverride &override = applicationDataDirOverride();
    QMutexLocker locker(&override.mutex);
    override.path = path;
}

QString LogFolders::applicationDataDir()
{
    {
        ApplicationDataDirOverride &override = applicationDataDirOverride();
        // Locked only for reading the override; the block ends before the system location is asked
        // for.
        QMutexLocker locker(&override.mutex);
        if (!override.path.isEmpty())
            return override.path;
    }
    // This can be empty when no location can be determined, which is why the callers test the
    // result.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

// Tries the configured folder, then "logs" under the application data folder, then the current
// folder. An empty setting or a folder that cannot be created moves on to the next choice, so
// callers get a folder in each case and are not told which one was taken.
QDir LogFolders::logsDir(const QString &configuredLogsDir)
{
    const QString configured = QDir::toNativeSeparators(configuredLogsDir);
    if (makePath(configured))
        return QDir(configured);
    const QString appData = applicationDataDir();
    if (!appData.isEmpty()) {
        const QString fallback = QDir::toNativeSeparators(appData + QStringLiteral("/logs"));
        if (makePath(fallback))
            return QDir(fallback);
    }
    return QDir(QDir::currentPath());
}

QDir LogFolders::crashReportsDir()
{
    const QString appData = applicationDataDir();
    if (!appData.isEmpty()) {
        const QString path = QDir::toNativeSeparators(appData + QStringLiteral("/crash_reports"));
        if (makePath(path))
            return QDir(path);
    }
    return QDir(QDir::currentPath());
}

// Gives the folder that crashReportsDir tries first, without touching the disk. If that folder
// later cannot be created, reports go to the current folder instead and the two results differ.
QString LogFolders::crashReportsDirPathWithoutCreating()
{
    const QString appData = applicationDataDir();
    if (appData.isEmpty())
        return QDir::currentPath();
    return QDir(appData + QStringLiteral("/crash_reports")).absolutePath();
}

QFileInfoList LogFolders::logFiles(const QDir &dir)
{
    std::vector<SortableEntry> entries;
    for (const QFileInfo &info : candidateFiles(dir)) {
        const QString name = info.fileName();
        if (!isLogFileName(name))
            continue;
        // "yyyy-MM-dd-hh-mm-ss-zzz" sorts in time order as it stands.
        entries.push_back({info, info.lastModified().toMSecsSinceEpoch(), name.left(logNameTemplate.size()),
            sequenceNumberOf(name, logNameTemplate.size())});
    }
    return sortedOldestFirst(std::move(entries));
}

QFileInfoList LogFolders::crashReportFiles(const QDir &dir)
{
    std::vector<SortableEntry> entries;
    for (const QFileInfo &info : candidateFiles(dir)) {
        const QString name = info.fileName();
        // Skips foreign ".log" files, which keeps them out of reach of callers that delete what is
        // listed.
        if (!isCrashReportFileName(name))
            continue;
        // "crash-dd-MM-yyyy-hh-mm-ss": year, month and day brought into time order.
        const QString timeKey = name.mid(12, 4) + name.mid(9, 2) + name.mid(6, 2) + name.mid(17, 8);
        entries.push_back({info, info.lastModified().toMSecsSinceEpoch(), timeKey,
            sequenceNumberOf(name, crashNameTemplate.size())});
    }
    return sortedOldestFirst(std::move(entries));
}

bool LogFolders::isLogFileName(const QString &name)
{
    return matchesNameTemplate(name, logNameTemplate);
}

bool LogFolders::isCrashReportFileName(const QString &name)
{
    return matchesNameTemplate(name, crashNameTemplate);
}

// With the number 2, "a.log" becomes "a-2.log". Zero or less returns the name unchanged, so loops
// that count from 0 try the plain name first.
QString LogFolders::withSequenceNumber(const QString &fileName, int sequenceNumber)
{
    if (sequenceNumber <= 0 || !fileName.endsWith(logSuffix))
        return fileName;
    return fileName.chopped(logSuffix.size()) + u'-' + QString::number(sequenceNumber) + logSuffix;
}

} // namespace application_logger_impl
