/*
 * Checks how the server's command line is turned into that of a service and how it is read back
 * when the service runs. Service management options and passwords are taken out, the rest is
 * quoted, and the passwords travel separately as Base64 values under SORBEL_SECRET_ names, which
 * the service run turns back into options. The functions work on plain argument lists, but the
 * last test also changes the environment of the process.
 */
#include "windows/WindowsService.h"
#include "test_support/LogCapture.h"

#include <gtest/gtest.h>

TEST(WindowsServiceTest, QuoteArgument)
{
    // An empty argument needs quotation marks to survive as an argument. White space, quotes,
    // backslashes and semicolons also call for them, and inside them a backslash, a double quote
    // and a tab are escaped.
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
    // The management options go in both spellings, with one dash or two, and --run-as-service
    // appears once, in front. Names are case-sensitive, so --INSTALL-SERVICE stays.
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
    // The program itself bears the option's name, which shows that argv[0] is not looked at. With
    // a count of 1 nothing behind it is read either, and the form with one dash does not count
    // here.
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

TEST(WindowsServiceTest, SecretOptionsAreTakenOutWithTheirValues)
{
    QList<QPair<QString, QString>> secrets;
    const QStringList kept = WindowsService::withoutSecretArguments(
        {"--listen", "h:1", "--ssl-private-key-password", "a b", "-password=p1", "--username", "u",
            "-ssl-private-key-password=second", "--password", "--listen", "--", "--password", "x"},
        &secrets);
    // A value that looks like an option is still the value; after "--" nothing is an option.
    EXPECT_EQ(kept, (QStringList {"--listen", "h:1", "--username", "u", "--", "--password", "x"}));
    // Each option appears once with its last value: "second" replaces "a b", and "--listen"
    // replaces "p1".
    EXPECT_EQ(secrets,
        (QList<QPair<QString, QString>> {{"ssl-private-key-password", "second"}, {"password", "--listen"}}));

    const QString commandLine = WindowsService::buildServiceCommandLine(
        "/opt/sorbel_server", {"--password", "secret", "--listen", "h:1", "--ssl-private-key-password=k"});
    EXPECT_EQ(commandLine, "/opt/sorbel_server --run-as-service --listen h:1");

    // The option's name becomes upper case behind SORBEL_SECRET_, and "p w", the bytes 70 20 77,
    // becomes cCB3.
    EXPECT_EQ(WindowsService::secretsFileContents({{"password", "p w"}}),
        "# The passwords of the Sorbel Server service, loaded by its unit. Each value is\n"
        "# the option's value, UTF-8 and Base64-encoded. Readable by its owner only.\n"
        "SORBEL_SECRET_PASSWORD=cCB3\n");
}

TEST(WindowsServiceTest, ServiceRunTakesThePasswordsFromTheEnvironmentOnce)
{
    qputenv("SORBEL_SECRET_SSL_PRIVATE_KEY_PASSWORD", QByteArray("k\xc3\xa9y \"1\"").toBase64());
    // The space and the exclamation mark are outside the Base64 alphabet, so this option is
    // dropped with one warning while the other is still passed on.
    qputenv("SORBEL_SECRET_PASSWORD", "not base64!");
    test_support::LogCapture log;
    const QStringList arguments
        = WindowsService::withSecretArgumentsFromEnvironment({"sorbel_server", "--run-as-service"});
    EXPECT_EQ(arguments,
        (QStringList {"sorbel_server", "--run-as-service", "--ssl-private-key-password", "k\u00e9y \"1\""}));
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines().first().text,
        "The value of SORBEL_SECRET_PASSWORD in the service's secrets file is not Base64; the option is left "
        "out.");
    // No child process inherits them.
    EXPECT_FALSE(qEnvironmentVariableIsSet("SORBEL_SECRET_SSL_PRIVATE_KEY_PASSWORD"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("SORBEL_SECRET_PASSWORD"));
    // Both variables were removed by the first call, the unreadable one too, so a second call adds
    // nothing.
    EXPECT_EQ(WindowsService::withSecretArgumentsFromEnvironment({"p"}), QStringList {"p"});
}
