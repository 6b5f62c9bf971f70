/*
 * Runs the server program with command lines that end it before it serves anyone, and checks what
 * the caller of a process sees: the two output streams, the exit code and the files left behind.
 * Each test has a temporary folder, and each command line gets a ServerProcess of its own in it.
 * The result of run() is asserted first, because the exit code and the output mean nothing without
 * a completed run.
 */
#include "ServerProcess.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QString quotedText(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

// Each usage error's text is checked in process; these rows show what only the process
// shows: one line on standard error, code 1, and nothing configured, written or created (no
// logger lines, no log file, no data or storage folder).
TEST(CommandLineProcessTest, UsageErrorPrintsOneLineEndsWithOneAndCreatesNothing)
{
    // The rows stand for the three forms of an error text: a fixed one, a composed one in
    // quotation marks, and one from the option parser with the application's name in front. The
    // second row also names a log folder, to show that it is not created.
    const QList<QPair<QStringList, QString>> cases = {
        {QStringList {"--install-service", "--start-service", "--run-as-service"},
            "Only one of service management options can be used at a time."},
        {QStringList {"--listen", "nope", "--log-dir", "logs"},
            quotedText("Invalid '--listen' option. HOST:PORT format is expected.")},
        {QStringList {"--listen", "127.0.0.1:1", "--bogus"}, "Sorbel Server: Unknown option 'bogus'."},
    };
    for (const auto &[arguments, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        test_support::TemporaryFolder folder;
        ServerProcess process(folder.path());
        // A service run reaches the command line only with a notification socket.
        process.environment().insert("NOTIFY_SOCKET", folder.filePath("notify"));
        ASSERT_TRUE(process.run(arguments));
        EXPECT_FALSE(process.crashed());
        EXPECT_EQ(process.exitCode(), 1);
        // The whole stream is compared, so a single additional line, such as one from the logger,
        // fails the test.
        EXPECT_EQ(process.standardError(), message + "\n");
        EXPECT_EQ(process.standardOutput(), QString());
        // The only entry allowed is "home", which has to be empty. A "logs" or "storage" folder
        // beside it would turn up in this list.
        EXPECT_EQ(
            QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {"home"});
        EXPECT_TRUE(QDir(folder.filePath("home")).isEmpty());
    }
}

TEST(CommandLineProcessTest, WithoutArgumentsShowsTheHelpAndEndsWithOne)
{
    test_support::TemporaryFolder folder;
    // --cloud alone is treated like no arguments. The help goes to standard output in both cases,
    // although the exit code is 1.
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
    ASSERT_TRUE(process.run({"-?"}));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.standardError(), QString());
    const QString help = process.standardOutput();
    EXPECT_TRUE(help.contains("-?, -h, --help"));
    // The examples show the path of the program that was run, so the expected lines are built with
    // it. Their line ends are part of the comparison.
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
        // The version is written out and has to be changed together with the program's. trimmed()
        // removes the line end, which is not tested here.
        EXPECT_EQ(process.standardOutput().trimmed(), "Sorbel Server 2.9.2.26100616");
        // The logger is configured after the command line: nothing else is written or created.
        EXPECT_EQ(process.standardError(), QString());
        EXPECT_FALSE(QFileInfo::exists(folder.filePath("home/data/Sorbel")));
    }
}
