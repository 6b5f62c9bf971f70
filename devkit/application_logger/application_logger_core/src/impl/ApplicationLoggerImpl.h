#pragma once

#include "ApplicationLogger.h"
#include "impl/LogFileWriter.h"

#include <QByteArray>
#include <QList>
#include <QRecursiveMutex>
#include <QRegExp>

#include <atomic>
#include <deque>

namespace application_logger_impl {

class ApplicationLoggerImpl : public ApplicationLogger
{
    Q_OBJECT

public:
    // The recent lines never hold more than this many bytes in total.
    static constexpr qint64 maxRecentLinesBytes = 1048576;

    // Applies the default configuration and installs the message handler.
    ApplicationLoggerImpl();
    ~ApplicationLoggerImpl() override;

    ApplicationLoggerConfig config() const override;
    void setConfig(const ApplicationLoggerConfig &config) override;
    QString newCrashReportFileName() override;
    void deleteAllCrashReports() override;
    QString logTail(int maxBytes) override;
    QFileInfoList logFilePaths() override;
    QFileInfoList crashReportFilePaths() override;
    QDir logsDirPath() override;
    QDir crashReportsDirPath() override;

    // The framework message handler that the logger installs.
    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // The case-sensitive wildcard patterns of a filter text: one per line (CR LF, CR or LF),
    // empty lines and lines starting with "#" skipped.
    static QList<QRegExp> parseFilterPatterns(const QString &filterText);

    // The one recursive mutex of the logger, process-wide.
    static QRecursiveMutex &mutex();

private:
    void handleEvent(const LogEvent &event);
    // Whether a filter pattern is found at the start of the event's Class::method.
    bool matchesFilter(const LogEvent &event) const;
    static void writeToConsole(LogSeverity severity, const QByteArray &line);
    void writeToLogFile(const ApplicationLoggerConfig &config, const QByteArray &line);
    void appendRecentLine(const QByteArray &line);

    ApplicationLoggerConfig m_config;
    // m_maxSeverity of m_config, readable without the mutex: events it excludes are dropped
    // before anything is built for them.
    std::atomic<int> m_maxSeverityValue {LogSeverity::CriticalValue};
    QList<QRegExp> m_filterPatterns;
    std::deque<QByteArray> m_recentLines;
    qint64 m_recentLinesBytes = 0;
    LogFileWriter m_logFile;
};

} // namespace application_logger_impl
