#pragma once

#include <QDir>
#include <QFileInfoList>
#include <QString>

namespace application_logger_impl {

// Crash-report files: one file per report in the crash-reports folder, a fixed header
// followed by the report text. Nothing here takes the logger's lock, so a failing thread
// can write its report whatever the other threads are doing.
class CrashReportUtil
{
public:
    // Writes the report into a new crash-report file and logs its path at Debug. Returns the
    // path, or an empty text when no file could be opened (then nothing is logged). A second
    // report within the same second gets the same name with "-1" (then "-2", ...) before
    // ".log" instead of overwriting the first.
    static QString handle(const QString &report);
    // The same without the Debug line, for the logger's message handler: the framework does
    // not pass messages logged inside a message handler to the handler again, so the handler
    // logs that line itself.
    static QString write(const QString &report);

    // "crash-" with the current UTC time as "dd-MM-yyyy-hh-mm-ss" and ".log".
    static QString newCrashReportFileName();
    // "crash_reports" under the application data folder, else the current folder; created.
    static QDir crashReportsDirPath();
    // The crash-report files of that folder, oldest first.
    static QFileInfoList crashReportFilePaths();
    // Removes every crash-report file of that folder; errors are ignored.
    static void deleteAllCrashReports();

    // The header that starts every crash-report file, with the given UTC time.
    static QByteArray header(const QDateTime &utcTime);
};

} // namespace application_logger_impl
