#include "ServerProcess.h"
#include "test_support/TemporaryFolder.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QString quotedText(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

const QStringList listen = {"--listen", "127.0.0.1:7777"};

} // namespace

// Each usage error's text is checked in process; these two show that the process ends with
// code 1 and logs the text, plain or in quotation marks, and builds nothing.
TEST(CommandLineProcessTest, UsageErrorEndsWithCodeOneAndItsText)
{
    const QList<QPair<QStringList, QString>> cases = {
        {QStringList {"--install-service", "--start-service", "--run-as-service"},
            "Only one of service management options can be used at a time."},
        {QStringList {"--storage-dir", "s"}, quotedText("The '--listen' option is required.")},
    };
    for (const auto &[arguments, message] : cases) {
        test_support::TemporaryFolder folder;
        ServerProcess process(folder.path());
        // A service run reaches the command line only with a notification socket.
        process.environment().insert("NOTIFY_SOCKET", folder.filePath("notify"));
        ASSERT_TRUE(process.run(arguments));
        EXPECT_FALSE(process.crashed());
        EXPECT_EQ(process.exitCode(), 1);
        const QString errors = process.standardError();
        EXPECT_TRUE(errors.contains(QStringLiteral("CRITICAL ")));
        EXPECT_TRUE(errors.contains(QStringLiteral(" - ") + message + QStringLiteral("\r\n")))
            << errors.toStdString();
        // Nothing is built after a usage error.
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("storage")));
    }
}

TEST(CommandLineProcessTest, WithoutArgumentsShowsTheHelpAndEndsWithOne)
{
    test_support::TemporaryFolder folder;
    for (const QStringList &arguments : {QStringList(), QStringList {"--cloud"}}) {
        ServerProcess process(folder.path());
        ASSERT_TRUE(process.run(arguments));
        EXPECT_EQ(process.exitCode(), 1);
        const QString help = process.standardOutput();
        EXPECT_TRUE(help.contains("The Sorbel Server is the server-side part of Sorbel Corporate Messenger"));
        EXPECT_TRUE(help.contains("--listen <HOST:PORT>"));
    }
}

TEST(CommandLineProcessTest, HelpListsTheOptionsAndExamples)
{
    test_support::TemporaryFolder folder;
    ServerProcess process(folder.path());
    ASSERT_TRUE(process.run({"--help"}));
    EXPECT_EQ(process.exitCode(), 0);
    const QString help = process.standardOutput();
    const QString program = ServerProcess::programPath();
    EXPECT_TRUE(
        help.contains("Example (in minimal configuration):\r\n  " + program + " --listen 127.0.0.1:7777"));
    EXPECT_TRUE(help.contains("Example (create a new user with administrator rights):\r\n  " + program
        + " --listen 127.0.0.1:7777 --create-admin --username admin --password rezezi"));
    EXPECT_TRUE(help.contains(" --listen 127.0.0.1:7777 --storage-dir C:/ProgramData/Sorbel/Server/storage "
                              "--install-service \n"));
    EXPECT_TRUE(help.contains("--storage-dir <STORAGE_DIR>"));
    EXPECT_TRUE(help.contains("--log-dir <LOGS_DIR>"));
    // Hidden, and present only in managed mode.
    EXPECT_FALSE(help.contains("test-data-filler-config"));
    EXPECT_FALSE(help.contains("control-server"));
}

TEST(CommandLineProcessTest, VersionPrintsNameAndVersion)
{
    test_support::TemporaryFolder folder;
    for (const char *option : {"--version", "-v"}) {
        ServerProcess process(folder.path());
        ASSERT_TRUE(process.run({option}));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(process.standardOutput().trimmed(), "Sorbel Server 2.9.2.26100616");
        // The logger is configured after the command line: nothing else is written or created.
        EXPECT_EQ(process.standardError(), QString());
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("home/data/Sorbel")));
    }
}

TEST(CommandLineProcessTest, UnknownOptionsAreParseErrors)
{
    test_support::TemporaryFolder folder;
    const QList<QPair<QStringList, QString>> cases = {
        {listen + QStringList {"--control-server", "h:1"}, "Sorbel Server: Unknown option 'control-server'."},
        {listen + QStringList {"--CLOUD"}, "Sorbel Server: Unknown option 'CLOUD'."},
        {QStringList {"--listen"}, "Sorbel Server: Missing value after '--listen'."},
    };
    for (const auto &[arguments, text] : cases) {
        ServerProcess process(folder.path());
        ASSERT_TRUE(process.run(arguments));
        EXPECT_EQ(process.exitCode(), 1);
        EXPECT_TRUE(process.standardError().contains(text)) << process.standardError().toStdString();
    }
}
