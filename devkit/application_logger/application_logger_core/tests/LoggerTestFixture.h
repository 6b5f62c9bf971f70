#pragma once

#include "ApplicationLogger.h"
#include "impl/ApplicationLoggerImpl.h"
#include "impl/LogFolders.h"

#include "test_support/TemporaryFolder.h"

#include <QList>
#include <QMetaObject>
#include <QMutex>

#include <gtest/gtest.h>

// Runs each test against the process-wide logger with its folders inside a temporary folder,
// starting from a quiet configuration (no console, no files) and empty recent lines.
class LoggerTestFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static ApplicationLoggerConfig quietConfig();
    ApplicationLoggerConfig fileConfig(
        LogSeverity maxSeverity, qint64 maxLogFileSize = 0, int maxLogFiles = 10) const;

    QString appDataPath() const { return m_folder.filePath(QStringLiteral("appdata")); }
    QString logsPath() const { return m_folder.filePath(QStringLiteral("logs")); }

    // Passes one message to the logger's handler as the framework would.
    static void logDirectly(QtMsgType type, const char *function, int line, const QString &message,
        const char *category = "default");
    // A line longer than the recent-lines limit empties the recent lines.
    static void clearRecentLines();
    // The events the logger emitted since the test started.
    QList<LogEvent> events() const;
    QList<QByteArray> logFileLines() const;

    test_support::TemporaryFolder m_folder;
    ApplicationLogger *m_logger = nullptr;

private:
    mutable QMutex m_eventsMutex;
    QList<LogEvent> m_events;
    QMetaObject::Connection m_connection;
};
