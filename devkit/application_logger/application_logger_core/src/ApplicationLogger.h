#pragma once

#include "ApplicationLoggerConfig.h"
#include "LogEvent.h"

#include <QDir>
#include <QFileInfoList>
#include <QObject>
#include <QString>

// The process-wide logger. It installs itself as the framework's message handler: every
// qDebug/qInfo/qWarning/qCritical/qFatal becomes one line on the console, in the current log
// file and in a buffer of recent lines, as the configuration allows, and then the logEvent
// signal. A Critical message in category "crash" is first written out as a crash-report file.
// Any thread may log and call the operations.
class ApplicationLogger : public QObject
{
    Q_OBJECT

public:
    // The one logger, created (and installed as the message handler) on the first call.
    static ApplicationLogger *instance();

    virtual ApplicationLoggerConfig config() const = 0;
    // Applies a configuration; one equal to the current one changes nothing and logs nothing.
    virtual void setConfig(const ApplicationLoggerConfig &config) = 0;
    // A crash-report file name for the current time.
    virtual QString newCrashReportFileName() = 0;
    // Removes every crash-report file of the crash-reports folder.
    virtual void deleteAllCrashReports() = 0;
    // The first maxBytes bytes of the recent lines (all of them for a negative value), UTF-8.
    virtual QString logTail(int maxBytes) = 0;
    // The log files of the logs folder, oldest first.
    virtual QFileInfoList logFilePaths() = 0;
    // The crash-report files, oldest first (the newest is the last).
    virtual QFileInfoList crashReportFilePaths() = 0;
    // The logs folder of the current configuration; created when missing.
    virtual QDir logsDirPath() = 0;
    // The crash-reports folder; created when missing.
    virtual QDir crashReportsDirPath() = 0;

signals:
    void logEvent(LogEvent event);

protected:
    explicit ApplicationLogger(QObject *parent = nullptr);
};
