/*
 * Prepares the shared logger for a test and gives access to what it produced, as emitted events
 * and as lines read back from the log files. SetUp redirects the folders first, then quiets the
 * logger, empties the recent lines and only then starts recording events. TearDown undoes this in
 * a way that leaves nothing pointing at the fixture.
 */
#include "LoggerTestFixture.h"

#include <QFile>
#include <QMutexLocker>

using application_logger_impl::ApplicationLoggerImpl;
using application_logger_impl::LogFolders;

void LoggerTestFixture::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    LogFolders::setApplicationDataDir(appDataPath());
    m_logger = ApplicationLogger::instance();
    m_logger->setConfig(quietConfig());
    clearRecentLines();
    // Connected after clearRecentLines, so the filler line does not turn up in events(). With a
    // direct connection the lambda runs in the thread that emits, hence the mutex.
    m_connection = QObject::connect(
        m_logger, &ApplicationLogger::logEvent, m_logger,
        [this](const LogEvent &event) {
            QMutexLocker locker(&m_eventsMutex);
            m_events.append(event);
        },
        Qt::DirectConnection);
}

void LoggerTestFixture::TearDown()
{
    // The lambda holds this, and its context object is the logger, which outlives the fixture.
    // Without disconnecting, a later event would reach a destroyed object.
    QObject::disconnect(m_connection);
    m_logger->setConfig(quietConfig());
    LogFolders::setApplicationDataDir(QString());
}

ApplicationLoggerConfig LoggerTestFixture::quietConfig()
{
    return ApplicationLoggerConfig(false, false, LogSeverity::debug(), 0, 10, false, QString(), QString());
}

ApplicationLoggerConfig LoggerTestFixture::fileConfig(
    LogSeverity maxSeverity, qint64 maxLogFileSize, int maxLogFiles) const
{
    return ApplicationLoggerConfig(
        false, true, maxSeverity, maxLogFileSize, maxLogFiles, false, QString(), logsPath());
}

void LoggerTestFixture::logDirectly(
    QtMsgType type, const char *function, int line, const QString &message, const char *category)
{
    const QMessageLogContext context("LoggerTest.cpp", line, function, category);
    ApplicationLoggerImpl::messageHandler(type, context, message);
}

void LoggerTestFixture::clearRecentLines()
{
    // One character over the limit, and x takes one byte in UTF-8, so the line is too long
    // whatever else is added to it.
    logDirectly(QtDebugMsg, "void Fixture::clear()", 1,
        QString(int(ApplicationLoggerImpl::maxRecentLinesBytes) + 1, u'x'));
}

QList<LogEvent> LoggerTestFixture::events() const
{
    QMutexLocker locker(&m_eventsMutex);
    return m_events;
}

QList<QByteArray> LoggerTestFixture::logFileLines() const
{
    QList<QByteArray> lines;
    for (const QFileInfo &info : m_logger->logFilePaths()) {
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        qsizetype start = 0;
        while (start < content.size()) {
            // Lines keep their CR LF so that tests can compare exact bytes. A rest without one is
            // still returned: "a\r\nbc" gives "a\r\n" and "bc".
            const qsizetype end = content.indexOf("\r\n", start);
            if (end < 0) {
                lines.append(content.mid(start));
                break;
            }
            lines.append(content.mid(start, end + 2 - start));
            start = end + 2;
        }
    }
    return lines;
}
