#include "ApplicationLogger.h"
#include "impl/ApplicationLoggerImpl.h"
#include "impl/LogFolders.h"

#include "test_support/LogCapture.h"
#include "test_support/TemporaryFolder.h"

#include <gtest/gtest.h>

using application_logger_impl::ApplicationLoggerImpl;
using application_logger_impl::LogFolders;

TEST(ApplicationLoggerCreationTest, AppliesTheDefaultConfigurationAndInstallsItself)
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
        // The messages of the first configuration went to the handler installed before.
        const QList<test_support::CapturedLogLine> lines = previousHandler.lines();
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines.at(0).text, QStringLiteral("Logs write to a log files are: ENABLED"));
        EXPECT_EQ(lines.at(1).text, QStringLiteral("Current Logs directory: ") + folder.path() + "/logs");
        EXPECT_EQ(lines.at(2).text,
            QStringLiteral("Current Crash Reports directory: ") + folder.path() + "/crash_reports");
        const QtMessageHandler installed = qInstallMessageHandler(nullptr);
        qInstallMessageHandler(installed);
        EXPECT_EQ(installed, &ApplicationLoggerImpl::messageHandler);
    }
    // The capture put its predecessor back; the logger stays installed for the other tests.
    qInstallMessageHandler(&ApplicationLoggerImpl::messageHandler);

    EXPECT_EQ(ApplicationLogger::instance(), logger);
    EXPECT_EQ(logger->config(), ApplicationLoggerConfig::defaultConfig());
    EXPECT_FALSE(logger->config().m_isNull);
    EXPECT_TRUE(QDir(folder.path() + "/logs").exists());
    EXPECT_TRUE(QDir(folder.path() + "/crash_reports").exists());

    logger->setConfig(
        ApplicationLoggerConfig(false, false, LogSeverity::debug(), 0, 1, false, QString(), QString()));
    qInfo() << "through the logger";
    EXPECT_TRUE(logger->logTail(-1).endsWith(QStringLiteral(" - through the logger\r\n")));
    LogFolders::setApplicationDataDir(QString());
}
