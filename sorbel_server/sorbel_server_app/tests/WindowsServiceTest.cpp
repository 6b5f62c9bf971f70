#include "windows/WindowsService.h"

#include <gtest/gtest.h>

TEST(WindowsServiceTest, QuoteArgument)
{
    const QList<QPair<QString, QString>> cases = {
        {"", "\"\""},
        {"--listen", "--listen"},
        {"127.0.0.1:7777", "127.0.0.1:7777"},
        {"/srv/my storage", "\"/srv/my storage\""},
        {"tab\there", "\"tab\\there\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "\"C:\\\\dir\\\\\""},
        {"it's", "\"it's\""},
        {";", "\";\""},
        // Specifiers and variables are doubled with or without quotation marks.
        {"100%", "100%%"},
        {"$HOME x", "\"$$HOME x\""},
    };
    for (const auto &[argument, expected] : cases)
        EXPECT_EQ(WindowsService::quoteArgument(argument), expected) << argument.toStdString();
}

TEST(WindowsServiceTest, ServiceCommandLineDropsTheServiceManagementOptions)
{
    const QString commandLine = WindowsService::buildServiceCommandLine("/opt/sorbel/sorbel_server",
        {"--install-service", "--listen", "0.0.0.0:55443", "-install-service", "--storage-dir",
            "/var/lib/sorbel server", "--cloud", "--start-service", "-uninstall-service", "--run-as-service",
            "-run-as-service", "--INSTALL-SERVICE"});
    EXPECT_EQ(commandLine,
        "/opt/sorbel/sorbel_server --run-as-service --listen 0.0.0.0:55443 --storage-dir \"/var/lib/sorbel "
        "server\" "
        "--cloud --INSTALL-SERVICE");
}

TEST(WindowsServiceTest, IsRunAsServiceLooksAtTheArgumentsAfterTheProgram)
{
    char program[] = "--run-as-service";
    char listen[] = "--listen";
    char runAsService[] = "--run-as-service";
    char singleDash[] = "-run-as-service";
    char *withOption[] = {program, listen, runAsService};
    char *withoutOption[] = {program, listen, singleDash};
    EXPECT_TRUE(WindowsService::isRunAsService(3, withOption));
    EXPECT_FALSE(WindowsService::isRunAsService(3, withoutOption));
    EXPECT_FALSE(WindowsService::isRunAsService(1, withOption));
}

TEST(WindowsServiceTest, StatusReportsNeedTheNotificationSocket)
{
    // Outside a service run there is nothing to report to.
    EXPECT_FALSE(WindowsService::instance()->setStatus(WindowsService::Running, 0, 0, 0));
    EXPECT_EQ(WindowsService::instance()->controlHandler(2), WindowsService::callNotImplementedError);
}
