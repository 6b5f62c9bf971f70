/*
 * Receives the messages of the framework and passes them on to the console, the log file, a
 * bounded list of recent lines and the logEvent signal. The static messageHandler finds the logger
 * through an atomic pointer, drops events that are not severe enough without locking, and gives
 * the rest to handleEvent, which works under the process-wide mutex. The configuration, its parsed
 * filter patterns and the atomic copy of its maximum severity belong together and are replaced
 * together in setConfig. Critical messages of the category "crash" also become crash-report files,
 * whether a logger is installed or not.
 */
#include "impl/ApplicationLoggerImpl.h"

#include "impl/CrashReportUtil.h"
#include "impl/LogFolders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QRegularExpression>

#include <atomic>
#include <cstdio>

namespace application_logger_impl {

namespace {

// The logger that the message handler feeds; null before it is installed and after it
// has been destroyed.
std::atomic<ApplicationLoggerImpl *> installedLogger {nullptr};

// Runs as a post routine when the application object is destroyed. Messages logged after that go
// to the framework's default handler instead of this logger.
void restoreDefaultMessageHandler()
{
    qInstallMessageHandler(nullptr);
}

} // namespace

ApplicationLoggerImpl::ApplicationLoggerImpl()
{
    // Queued connections to logEvent need the event type registered by name to copy the event to
    // another thread.
    qRegisterMetaType<LogEvent>("LogEvent");
    // The built-in configuration is only the starting point until the program configures
    // the logger: taking it logs nothing and creates no folder, so a process that configures
    // another folder, or ends before it configures anything, leaves none behind.
    m_config = ApplicationLoggerConfig::defaultConfig();
    m_maxSeverityValue.store(m_config.m_maxSeverity.value(), std::memory_order_relaxed);
    m_filterPatterns = parseFilterPatterns(m_config.m_filterText);
    // The order matters: another thread may log as soon as the handler is installed, so the
    // configuration, severity and patterns are ready first. The pointer is also stored first,
    // because the handler drops messages while it is null.
    installedLogger.store(this);
    qInstallMessageHandler(&ApplicationLoggerImpl::messageHandler);
    qAddPostRoutine(&restoreDefaultMessageHandler);
}

ApplicationLoggerImpl::~ApplicationLoggerImpl()
{
    // Messages logged while the process ends must not reach a destroyed logger.
    if (installedLogger.exchange(nullptr) == this)
        qInstallMessageHandler(nullptr);
}

// The mutex has to be recursive because the logger re-enters itself on one thread: setConfig logs
// while it holds the lock, which leads back into handleEvent, and logFilePaths calls logsDirPath.
// A receiver of logEvent that is called directly may also call the logger again.
QRecursiveMutex &ApplicationLoggerImpl::mutex()
{
    static QRecursiveMutex loggerMutex;
    return loggerMutex;
}

ApplicationLoggerConfig ApplicationLoggerImpl::config() const
{
    QMutexLocker locker(&mutex());
    return m_config;
}

void ApplicationLoggerImpl::setConfig(const ApplicationLoggerConfig &config)
{
    QMutexLocker locker(&mutex());
    // Setting an equal configuration keeps the current file open and logs none of the lines below.
    if (config == m_config)
        return;
    // A new logs folder takes effect with the next line, not only after the current file is full.
    if (config.m_logsDir != m_config.m_logsDir)
        m_logFile.close();
    m_config = config;
    // These two are derived from m_config and must follow each change of it; handleEvent and
    // messageHandler do not parse or copy it again.
    m_maxSeverityValue.store(m_config.m_maxSeverity.value(), std::memory_order_relaxed);
    m_filterPatterns = parseFilterPatterns(m_config.m_filterText);
    // These lines pass through the logger under the configuration just stored. With a maximum of
    // Warning (2), for instance, Info (3) is dropped and none of them appears.
    qInfo().noquote() << QStringLiteral("Logs write to a log files are: ")
            + (m_config.m_fileEnabled ? QStringLiteral("ENABLED") : QStringLiteral("DISABLED"));
    // Asked only when files are enabled, because logsDirPath creates the folder.
    if (m_config.m_fileEnabled)
        qInfo().noquote() << QStringLiteral("Current Logs directory: ") + logsDirPath().absolutePath();
    // The crash-reports folder is created when the first report is written.
    qInfo().noquote() << QStringLiteral("Current Crash Reports directory: ")
            + LogFolders::crashReportsDirPathWithoutCreating();
}

QString ApplicationLoggerImpl::newCrashReportFileName()
{
    return CrashReportUtil::newCrashReportFileName();
}

void ApplicationLoggerImpl::deleteAllCrashReports()
{
    CrashReportUtil::deleteAllCrashReports();
}

QString ApplicationLoggerImpl::logTail(int maxBytes)
{
    QMutexLocker locker(&mutex());
    // A negative maxBytes asks for all the bytes held, and a larger one is capped at that total,
    // so the reservation below stays within maxRecentLinesBytes.
    const qint64 wanted = maxBytes < 0 ? m_recentLinesBytes : qMin<qint64>(maxBytes, m_recentLinesBytes);
    QByteArray tail;
    tail.reserve(wanted);
    for (const QByteArray &line : m_recentLines) {
        if (tail.size() >= wanted)
            break;
        tail.append(line.left(wanted - tail.size()));
    }
    return QString::fromUtf8(tail);
}

QFileInfoList ApplicationLoggerImpl::logFilePaths()
{
    QMutexLocker locker(&mutex());
    return LogFolders::logFiles(logsDirPath());
}

QFileInfoList ApplicationLoggerImpl::crashReportFilePaths()
{
    QMutexLocker locker(&mutex());
    return CrashReportUtil::crashReportFilePaths();
}

// Not a plain getter: resolving the folder creates it when it does not exist, and the result can
// be a fallback folder instead of the configured one.
QDir ApplicationLoggerImpl::logsDirPath()
{
    QMutexLocker locker(&mutex());
    return LogFolders::logsDir(m_config.m_logsDir);
}

QDir ApplicationLoggerImpl::crashReportsDirPath()
{
    return CrashReportUtil::crashReportsDirPath();
}

// Runs on whichever thread logs the message. The crash report is written first, without the
// logger's mutex and regardless of the severity limit and filter; the message then goes on as an
// ordinary Critical event.
void ApplicationLoggerImpl::messageHandler(
    QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg && context.category != nullptr && qstrcmp(context.category, "crash") == 0) {
        const QString path = CrashReportUtil::write(message);
        if (!path.isEmpty()) {
            // Logged by a direct call: the framework would print it without passing it here.
            static const QMessageLogContext writtenContext(__FILE__, __LINE__, Q_FUNC_INFO, "default");
            // The nested call has the type Debug, so it cannot enter the crash branch again and
            // the recursion ends after one level. Its line comes before the crash message itself.
            messageHandler(
                QtDebugMsg, writtenContext, QStringLiteral("Wrote new Crash Report by path: ") + path);
        }
    }
    ApplicationLoggerImpl *logger = installedLogger.load();
    // A higher value is less severe: with a maximum of Warning (2), Info (3) returns here and no
    // LogEvent is built, while Warning itself passes.
    if (logger == nullptr
        || LogSeverity::fromMessageType(type).value()
            > logger->m_maxSeverityValue.load(std::memory_order_relaxed))
        return;
    logger->handleEvent(LogEvent::fromMessage(type, context, message));
}

// The mutex is held from the checks to the signal, so lines from several threads do not mix and
// the outputs get them in the same order. Directly connected receivers therefore run under the
// lock, and a slow one holds up other threads that log.
void ApplicationLoggerImpl::handleEvent(const LogEvent &event)
{
    QMutexLocker locker(&mutex());
    // Checked again under the mutex, since setConfig may have lowered the maximum after
    // messageHandler read the atomic copy.
    if (event.m_severity.value() > m_config.m_maxSeverity.value())
        return;
    if (m_config.m_filterEnabled && !matchesFilter(event))
        return;
    QByteArray line;
    line.reserve(event.logLine().size() + 2);
    line.append(event.logLine());
    line.append("\r\n", 2);
    if (m_config.m_consoleEnabled)
        writeToConsole(event.m_severity, line);
    if (m_config.m_fileEnabled)
        writeToLogFile(m_config, line);
    // Kept even when console and file output are both off, so logTail does not depend on them.
    appendRecentLine(line);
    emit logEvent(event);
}

// The text "A*", "#B", an empty line and "C" gives the two patterns A* and C. Parts are not
// trimmed, so a "#" after a space starts a pattern and not a comment.
QList<QRegExp> ApplicationLoggerImpl::parseFilterPatterns(const QString &filterText)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QList<QRegExp> patterns;
    for (const QString &part : filterText.split(lineBreak)) {
        if (part.isEmpty() || part.startsWith(u'#'))
            continue;
        patterns.append(QRegExp(part, Qt::CaseSensitive, QRegExp::Wildcard));
    }
    return patterns;
}

// One matching pattern is enough. With an empty pattern list nothing matches, so an enabled filter
// without patterns drops every event.
bool ApplicationLoggerImpl::matchesFilter(const LogEvent &event) const
{
    const QString &classAndMethod = event.classAndMethod();
    for (const QRegExp &pattern : m_filterPatterns) {
        // indexIn gives the leftmost match, so 0 means the pattern matches from the first
        // character; it need not reach the end. "Foo" accepts "Foo::run" but rejects "MyFoo::run",
        // where the index is 2.
        if (pattern.indexIn(classAndMethod) == 0)
            return true;
    }
    return false;
}

void ApplicationLoggerImpl::writeToConsole(LogSeverity severity, const QByteArray &line)
{
    if (severity.value() <= LogSeverity::WarningValue) {
        std::fputs(line.constData(), stderr);
        return;
    }
    std::fputs(line.constData(), stdout);
    // stdout may be buffered, so without the flush a line could appear late or be lost when the
    // process dies.
    std::fflush(stdout);
}

void ApplicationLoggerImpl::writeToLogFile(const ApplicationLoggerConfig &config, const QByteArray &line)
{
    m_logFile.writeLine(config, line);
}

// Drops the oldest lines until the total fits again. With 1048500 bytes held, a line of 100 makes
// 1048600, which is over 1048576; removing a first line of 80 leaves 1048520 and the loop stops. A
// single line longer than the limit is removed too, leaving the list empty with a total of 0. The
// byte count must change with each push and pop.
void ApplicationLoggerImpl::appendRecentLine(const QByteArray &line)
{
    m_recentLines.push_back(line);
    m_recentLinesBytes += line.size();
    while (!m_recentLines.empty() && m_recentLinesBytes > maxRecentLinesBytes) {
        m_recentLinesBytes -= m_recentLines.front().size();
        m_recentLines.pop_front();
    }
}

} // namespace application_logger_impl
