#pragma once

#include <QDir>
#include <QFileInfoList>
#include <QString>

namespace application_logger_impl {

// Where the logger keeps its log files and crash reports, and which files in there are its
// own. Only files named the way the logger names them are listed, rotated or deleted; other
// programs' files in the same folders are never touched.
class LogFolders
{
public:
    // Replaces the framework's writable application data location by the given folder
    // (tests use this to keep away from the user's folders); an empty path restores it.
    static void setApplicationDataDir(const QString &path);
    static QString applicationDataDir();

    // The configured folder when it is not empty and can be created, else "logs" under the
    // application data folder, else the current folder. Creates the folder.
    static QDir logsDir(const QString &configuredLogsDir);
    // "crash_reports" under the application data folder, else the current folder. Creates it.
    static QDir crashReportsDir();
    // The absolute path of "crash_reports" under the application data folder (the current
    // folder without one), without creating anything.
    static QString crashReportsDirPathWithoutCreating();

    // Plain, visible files of the folder with the logger's own names, oldest first (by
    // modification time, then by the time and sequence number in the name).
    static QFileInfoList logFiles(const QDir &dir);
    static QFileInfoList crashReportFiles(const QDir &dir);

    // "yyyy-MM-dd-hh-mm-ss-zzz.log", optionally with "-" and a sequence number before ".log".
    static bool isLogFileName(const QString &name);
    // "crash-dd-MM-yyyy-hh-mm-ss.log", optionally with "-" and a sequence number before ".log".
    static bool isCrashReportFileName(const QString &name);

    // The name with "-" and the sequence number inserted before ".log"; 0 gives the name itself.
    static QString withSequenceNumber(const QString &fileName, int sequenceNumber);
};

} // namespace application_logger_impl
