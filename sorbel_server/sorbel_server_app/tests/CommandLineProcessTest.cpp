#include "ServerProcess.h"
#include "test_support/TemporaryFolder.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct UsageErrorCase
{
    const char *name;
    QStringList arguments;
    // The logged message as it stands in the line, after " - ".
    QString message;
};

void PrintTo(const UsageErrorCase &testCase, std::ostream *os)
{
    *os << testCase.name;
}

class UsageErrorTest : public ::testing::TestWithParam<UsageErrorCase>
{
};

QString quotedText(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

const QStringList listen = {"--listen", "127.0.0.1:7777"};

} // namespace

TEST_P(UsageErrorTest, EndsWithCodeOneAndItsText)
{
    const UsageErrorCase &testCase = GetParam();
    test_support::TemporaryFolder folder;
    ServerProcess process(folder.path());
    // A service run reaches the command line only with a notification socket.
    process.environment().insert("NOTIFY_SOCKET", folder.filePath("notify"));
    ASSERT_TRUE(process.run(testCase.arguments));
    EXPECT_FALSE(process.crashed());
    EXPECT_EQ(process.exitCode(), 1);
    const QString errors = process.standardError();
    EXPECT_TRUE(errors.contains(QStringLiteral("CRITICAL ")));
    EXPECT_TRUE(errors.contains(QStringLiteral(" - ") + testCase.message + QStringLiteral("\r\n")))
        << errors.toStdString();
    // Nothing is built after a usage error.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("storage")));
}

INSTANTIATE_TEST_SUITE_P(CommandLineProcessTest, UsageErrorTest,
    ::testing::Values(
        UsageErrorCase {"TwoServiceOptions", {"--install-service", "--start-service", "--run-as-service"},
            "Only one of service management options can be used at a time."},
        UsageErrorCase {"RunAsServiceWithServiceOption", {"--run-as-service", "--install-service"},
            "The 'run-as-service' option cannot be combined with service management options."},
        UsageErrorCase {"ServiceOptionWithAccountCommand", {"--uninstall-service", "--change-password"},
            "Service management options cannot be combined with user management options."},
        UsageErrorCase {"NoListen", {"--storage-dir", "s"}, quotedText("The '--listen' option is required.")},
        UsageErrorCase {"BadListen", {"--listen", "localhost"},
            quotedText("Invalid '--listen' option. HOST:PORT format is expected.")},
        UsageErrorCase {"EmptyStorage", {"--listen", "127.0.0.1:1", "--storage-dir="},
            quotedText("The '--storage-dir' option is required.")},
        UsageErrorCase {"CertificateWithoutKey", listen + QStringList {"--ssl-certificate", "cert.pem"},
            quotedText("The '--ssl-private-key' option is required to enable SSL encryption.")},
        UsageErrorCase {"BothAccountCommands", listen + QStringList {"--create-admin", "--change-password"},
            quotedText("The options '--create-admin' and '--change-password' can't be used simultaneously.")},
        UsageErrorCase {"CreateAdminWithoutUserName",
            listen + QStringList {"--create-admin", "--password", "p"},
            quotedText("The '--username' option is required to create new user with admin rights.")},
        UsageErrorCase {"CreateAdminWithoutPassword",
            listen + QStringList {"--create-admin", "--username", "u"},
            quotedText("The '--password' option is required to create new user with admin rights.")},
        UsageErrorCase {"ChangePasswordWithoutUserName", listen + QStringList {"--change-password"},
            quotedText("The '--username' option is required to change user password.")},
        UsageErrorCase {"ChangePasswordWithoutPassword",
            listen + QStringList {"--change-password", "--username", "u"},
            quotedText("The '--password' option is required to update user password.")},
        UsageErrorCase {"ManagedWithoutControlServer", listen + QStringList {"--cloud"},
            quotedText("The '--control-server' option is required.")},
        UsageErrorCase {"ManagedWithBadControlServer",
            listen + QStringList {"--cloud", "--control-server", "x"},
            quotedText("Invalid '--control-server' option. HOST:PORT format is expected.")},
        UsageErrorCase {"BadIdleTimeout",
            listen + QStringList {"--cloud", "--control-server", "h:1", "--idle-timeout-in-sec", "1.5"},
            quotedText("The '--idle-timeout-in-sec' option is invalid.")},
        UsageErrorCase {"BadWebApiSessionTimeout", listen + QStringList {"--web-api-session-timeout", "abc"},
            quotedText("The '--web-api-session-timeout' option is invalid.")},
        UsageErrorCase {"MobileSessionTimeoutTooLarge",
            listen + QStringList {"--mobile-session-timeout", "2147483648"},
            quotedText("The '--mobile-session-timeout' option is invalid.")}),
    [](const ::testing::TestParamInfo<UsageErrorCase> &info) { return std::string(info.param.name); });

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
