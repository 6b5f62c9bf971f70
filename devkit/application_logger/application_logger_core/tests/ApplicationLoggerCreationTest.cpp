#include "ApplicationLogger.h"
#include "impl/ApplicationLoggerImpl.h"
#include "impl/LogFolders.h"

#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

using application_logger_impl::ApplicationLoggerImpl;
using application_logger_impl::LogFolders;

TEST(ApplicationLoggerCreationTest, TakesTheDefaultConfigurationQuietlyAndInstallsItself)
{
    const QtMessageHandler current = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(current);
    if (current == &ApplicationLoggerImpl::messageHandler)
        GTEST_SKIP() << "an earlier test of this process created the logger";

    test_support::TemporaryFolder folder;
    LogFolders::setApplicationDataDir(folder.path());
    ApplicationLogger *logger = nullptr;
    {
        test_support::LogCapture previousHandler;
        logger = ApplicationLogger::instance();
        // The built-in configuration is a starting point, not a configuration the program
        // chose: nothing is logged about it and no folder is created for it.
        EXPECT_TRUE(previousHandler.lines().isEmpty());
        const QtMessageHandler installed = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(installed);
        EXPECT_EQ(installed, &ApplicationLoggerImpl::messageHandler);
    }
    // The capture put its predecessor back; the logger stays installed for the other tests.
    qInstallMessageHandler(&ApplicationLoggerImpl::messageHandler);

    EXPECT_EQ(ApplicationLogger::instance(), logger);
    EXPECT_EQ(logger->config(), ApplicationLoggerConfig::defaultConfig());
    EXPECT_FALSE(logger->config().m_isNull);
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    // The program's own configuration, with another logs folder, is logged; only the folder
    // that it uses is created, and the crash-reports folder waits for the first report.
    const QString logsDir = folder.filePath("own-logs");
    logger->setConfig(
        ApplicationLoggerConfig(false, true, LogSeverity::debug(), 0, 1, false, QString(), logsDir));
    const QStringList lines = logger->logTail(-1).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.at(lines.size() - 3).endsWith(QStringLiteral(" - Logs write to a log files are: ENABLED")));
    EXPECT_TRUE(lines.at(lines.size() - 2).endsWith(QStringLiteral(" - Current Logs directory: ") + logsDir));
    EXPECT_TRUE(lines.at(lines.size() - 1).endsWith(
        QStringLiteral(" - Current Crash Reports directory: ") + folder.path() + "/crash_reports"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {"own-logs"});
    EXPECT_EQ(logger->logFilePaths().size(), 1);

    logger->setConfig(
        ApplicationLoggerConfig(false, false, LogSeverity::debug(), 0, 1, false, QString(), QString()));
    qInfo() << "through the logger";
    EXPECT_TRUE(logger->logTail(-1).endsWith(QStringLiteral(" - through the logger\r\n")));
    LogFolders::setApplicationDataDir(QString());
}
