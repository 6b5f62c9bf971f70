/*
 * Creates crash-report files and lists or deletes the ones already there. A report goes through
 * write, which picks a free name in the crash-reports folder and puts the header before the text;
 * handle adds a log line with the path. Folder choice, file-name recognition and ordering come
 * from LogFolders, and no state is kept between calls.
 */
#include "impl/CrashReportUtil.h"

#include "impl/LogFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QSysInfo>

namespace application_logger_impl {

namespace {
// How many names with a sequence number a report tries before it gives up.
constexpr int maxCrashReportSequenceNumber = 1000;
} // namespace

QString CrashReportUtil::handle(const QString &report)
{
    const QString path = write(report);
    if (!path.isEmpty())
        qDebug().noquote() << "Wrote new Crash Report by path:" << path;
    return path;
}

QString CrashReportUtil::write(const QString &report)
{
    const QDir dir = crashReportsDirPath();
    const QString baseName = newCrashReportFileName();
    const QString dirPath = dir.absolutePath();
    // Tries the plain name first, then "-1" up to "-1000", all built from the one time taken
    // above.
    for (int sequenceNumber = 0; sequenceNumber <= maxCrashReportSequenceNumber; ++sequenceNumber) {
        const QString path = QDir::toNativeSeparators(
            dirPath + u'/' + LogFolders::withSequenceNumber(baseName, sequenceNumber));
        QFile file(path);
        // NewOnly makes the open fail when the file exists, so two threads or processes that
        // choose the same name cannot overwrite each other's report.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
            // An existing path means the name is taken, and the next number may be free. Otherwise
            // the folder itself is the likely obstacle and other names would fail as well.
            if (QFileInfo::exists(path))
                continue;
            return QString();
        }
        file.write(header(QDateTime::currentDateTimeUtc()));
        file.write(report.toUtf8());
        file.flush();
        file.close();
        return path;
    }
    return QString();
}

// The format must stay in step with the crash name template in LogFolders. A name that does not
// fit it would be neither listed nor deleted.
QString CrashReportUtil::newCrashReportFileName()
{
    return QStringLiteral("crash-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("dd-MM-yyyy-hh-mm-ss"))
        + QStringLiteral(".log");
}

QDir CrashReportUtil::crashReportsDirPath()
{
    return LogFolders::crashReportsDir();
}

QFileInfoList CrashReportUtil::crashReportFilePaths()
{
    return LogFolders::crashReportFiles(crashReportsDirPath());
}

// Works from the filtered list, so files with other names stay. That matters when the current
// folder serves as the fallback.
void CrashReportUtil::deleteAllCrashReports()
{
    for (const QFileInfo &info : crashReportFilePaths())
        QFile::remove(info.absoluteFilePath());
}

QByteArray CrashReportUtil::header(const QDateTime &utcTime)
{
    QByteArray result;
    result += "Please, send this crash report to application manufacturer.\r\n\r\n";
    result += "Timestamp: " + utcTime.toString(Qt::TextDate).toUtf8() + "\r\n";
    result += "Application: " + QCoreApplication::applicationName().toUtf8() + "\r\n";
    result += "Version: " + QCoreApplication::applicationVersion().toUtf8() + "\r\n";
    result += "Platform: " + QSysInfo::prettyProductName().toUtf8() + "\r\n\r\n";
    return result;
}

} // namespace application_logger_impl
