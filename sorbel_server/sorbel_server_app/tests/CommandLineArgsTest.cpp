/*
 * Checks how a list of arguments becomes a CommandLineArgs object, an outcome and a text, without
 * starting a server process. Two ways in are used: the constructor, through parse(), and the
 * static read(), which returns an Outcome and fills an object and a text that the caller owns. The
 * tests compare the members, the exit codes and the error messages, the latter word for word, so
 * new wording in the parser has to be repeated here. The last test follows the limits further,
 * through SorbelServerApp::serverConfig() into the settings of the listener and the login
 * throttle.
 */
#include "CommandLineArgs.h"
#include "SorbelServerApp.h"
#include "SorbelServerConfig.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

CommandLineArgs parse(QStringList arguments)
{
    arguments.prepend(QStringLiteral("sorbel_server"));
    return CommandLineArgs(arguments);
}

// Adds the outer marks only and escapes nothing, which is enough because the expected texts use
// single quotes inside.
QString quotedUsageError(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// The smallest list that is accepted for a normal run: --storage-dir has a default, --listen has
// none. Rows that append an option to it get as far as the check of that option instead of ending
// at the missing --listen.
const QStringList minimalArguments = {"--listen", "127.0.0.1:7777"};

} // namespace

// Every usage error, with the message its log line carries: plain, or in quotation marks
// when the text is composed at run time.
TEST(CommandLineArgsTest, UsageErrorsAndTheirTexts)
{
    struct UsageErrorCase
    {
        // Only labels a failure through SCOPED_TRACE; it has no influence on the parsing.
        const char *name;
        QStringList arguments;
        QString message;
    };
    // The rows also fix the order of the checks. TwoServiceOptions breaks the first two rules at
    // once and gets the message of the first. The three service rows have no --listen, yet the
    // forbidden combination is what is reported. BothAccountCommands lacks the user name and the
    // password as well, but the conflict comes first, and ChangePasswordWithoutUserName lacks both
    // and hears about the user name. EmptyStorage shows that an empty value is an error, although
    // leaving the option out gives the default. The top-level name "invalid" is reserved and so
    // never resolves.
    const QList<UsageErrorCase> cases = {
        {"TwoServiceOptions", {"--install-service", "--start-service", "--run-as-service"},
            "Only one of service management options can be used at a time."},
        {"RunAsServiceWithServiceOption", {"--run-as-service", "--install-service"},
            "The 'run-as-service' option cannot be combined with service management options."},
        {"ServiceOptionWithAccountCommand", {"--uninstall-service", "--change-password"},
            "Service management options cannot be combined with user management options."},
        {"NoListen", {"--storage-dir", "s"}, quotedUsageError("The '--listen' option is required.")},
        {"BadListen", {"--listen", "localhost"},
            quotedUsageError("Invalid '--listen' option. HOST:PORT format is expected.")},
        {"UnresolvableListenHost", {"--listen", "no-such-host.invalid:1"},
            quotedUsageError("Invalid '--listen' option. The host no-such-host.invalid is no IPv4 or IPv6 "
                             "address and no host name that resolves.")},
        {"EmptyStorage", {"--listen", "127.0.0.1:1", "--storage-dir="},
            quotedUsageError("The '--storage-dir' option is required.")},
        {"CertificateWithoutKey", minimalArguments + QStringList {"--ssl-certificate", "cert.pem"},
            quotedUsageError("The '--ssl-private-key' option is required to enable SSL encryption.")},
        {"BothAccountCommands", minimalArguments + QStringList {"--create-admin", "--change-password"},
            quotedUsageError(
                "The options '--create-admin' and '--change-password' can't be used simultaneously.")},
        {"CreateAdminWithoutUserName", minimalArguments + QStringList {"--create-admin", "--password", "p"},
            quotedUsageError("The '--username' option is required to create new user with admin rights.")},
        {"CreateAdminWithoutPassword", minimalArguments + QStringList {"--create-admin", "--username", "u"},
            quotedUsageError("The '--password' option is required to create new user with admin rights.")},
        {"ChangePasswordWithoutUserName", minimalArguments + QStringList {"--change-password"},
            quotedUsageError("The '--username' option is required to change user password.")},
        {"ChangePasswordWithoutPassword",
            minimalArguments + QStringList {"--change-password", "--username", "u"},
            quotedUsageError("The '--password' option is required to update user password.")},
        {"ManagedWithoutControlServer", minimalArguments + QStringList {"--cloud"},
            quotedUsageError("The '--control-server' option is required.")},
        {"ManagedWithBadControlServer", minimalArguments + QStringList {"--cloud", "--control-server", "x"},
            quotedUsageError("Invalid '--control-server' option. HOST:PORT format is expected.")},
        {"BadIdleTimeout",
            minimalArguments
                + QStringList {"--cloud", "--control-server", "h:1", "--idle-timeout-in-sec", "1.5"},
            quotedUsageError("The '--idle-timeout-in-sec' option is invalid.")},
        {"BadWebApiSessionTimeout", minimalArguments + QStringList {"--web-api-session-timeout", "abc"},
            quotedUsageError("The '--web-api-session-timeout' option is invalid.")},
        {"PushTokenServiceNotHttps", minimalArguments + QStringList {"--push-token-service", "http://h"},
            quotedUsageError(
                "The '--push-token-service' option is invalid. https://HOST[:PORT] is expected.")},
        {"PushTokenServiceWithPath",
            minimalArguments + QStringList {"--push-token-service", "https://h/pushtoken?x=1"},
            quotedUsageError(
                "The '--push-token-service' option is invalid. https://HOST[:PORT] is expected.")},
        {"MobileSessionTimeoutTooLarge",
            minimalArguments + QStringList {"--mobile-session-timeout", "2147483648"},
            quotedUsageError("The '--mobile-session-timeout' option is invalid.")},
    };
    for (const UsageErrorCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CommandLineArgs args(QStringList {"sorbel_server", "--listen", "127.0.0.1:1"});
        QString usageError;
        // Unlike parse(), read() gets the complete list, so the program name is added here.
        EXPECT_EQ(
            CommandLineArgs::read(QStringList {"sorbel_server"} + testCase.arguments, &args, &usageError),
            CommandLineArgs::Outcome::UsageError);
        EXPECT_EQ(usageError, testCase.message);
        // The arguments given are left as they were.
        EXPECT_EQ(args.m_listenHostPort, HostPort("127.0.0.1", 1));
    }
    EXPECT_EQ(CommandLineArgs::exitCodeOf(CommandLineArgs::Outcome::UsageError), 1);

    CommandLineArgs args(QStringList {"sorbel_server", "--listen", "127.0.0.1:1"});
    QString usageError;
    // An ASSERT, because the members compared below say nothing about this command line unless it
    // was accepted.
    ASSERT_EQ(CommandLineArgs::read({"sorbel_server", "--listen", "10.0.0.1:2", "--cloud", "--control-server",
                                        "h:3", "--idle-timeout-in-sec", "60"},
                  &args, &usageError),
        CommandLineArgs::Outcome::Accepted);
    EXPECT_TRUE(usageError.isEmpty());
    EXPECT_EQ(args.m_listenHostPort, HostPort("10.0.0.1", 2));
    // The control server's host is kept as the name that was written, here "h".
    EXPECT_EQ(args.m_controlServerHostPort, HostPort("h", 3));
    EXPECT_EQ(args.m_idleTimeoutInSec, 60);
}

// An option that was left out shows in one of three ways: as a real default such as ./storage, as
// an empty string, or as a null object asked through m_isNull or isNull(). Code that uses a member
// has to test for the form that belongs to it.
TEST(CommandLineArgsTest, DefaultsOfAMinimalCommandLine)
{
    const CommandLineArgs args = parse({"--listen", "127.0.0.1:7777"});
    EXPECT_FALSE(args.m_isCloudMode);
    EXPECT_FALSE(args.m_installService || args.m_uninstallService || args.m_startService);
    EXPECT_EQ(args.m_listenHostPort, HostPort("127.0.0.1", 7777));
    EXPECT_EQ(args.m_storageDir, "./storage");
    EXPECT_TRUE(args.m_sslCertificateFiles.m_isNull);
    EXPECT_FALSE(args.m_createAdmin || args.m_changePassword);
    EXPECT_TRUE(args.m_controlServerHostPort.isNull());
    EXPECT_EQ(args.m_idleTimeoutInSec, 0);
    // 1800 seconds are 30 minutes, and the 604800 of the next line are 7 * 24 * 60 * 60 seconds,
    // one week.
    EXPECT_EQ(args.m_webApiSessionTimeoutInSec, 1800);
    EXPECT_EQ(args.m_mobileSessionTimeoutInSec, 604800);
    EXPECT_TRUE(args.m_testDataFillerConfigFilePath.isEmpty());
    EXPECT_TRUE(args.m_webRootDir.isEmpty());
    EXPECT_TRUE(args.m_logDir.isEmpty());
    EXPECT_TRUE(args.m_pushTokenServiceOrigin.isEmpty());
    EXPECT_EQ(parse({"--listen", "127.0.0.1:1", "--push-token-service", "https://push.example.org:8443/"})
                  .m_pushTokenServiceOrigin,
        "https://push.example.org:8443");
}

// Long names are read with one dash or two, and a value may be the next argument or follow an
// equals sign. The list mixes all four combinations: -listen=VALUE, -storage-dir VALUE,
// --ssl-certificate=VALUE and --ssl-private-key-password VALUE.
TEST(CommandLineArgsTest, ValuesWithOneOrTwoDashesAndAfterAnEqualsSign)
{
    const CommandLineArgs args = parse({"-listen=0.0.0.0:55443", "-storage-dir", "/srv/storage",
        "--ssl-certificate=cert.pem", "-ssl-private-key", "key.pem", "--ssl-private-key-password", "secret",
        "--web-api-session-timeout", "-5", "-mobile-session-timeout=60", "--test-data-filler-config",
        "fill.json", "--web-root-dir", "web", "-log-dir", "logs"});
    EXPECT_EQ(args.m_listenHostPort, HostPort("0.0.0.0", 55443));
    EXPECT_EQ(args.m_storageDir, "/srv/storage");
    // The three values come from three separate options and are compared as one object, in the
    // order certificate, key, password.
    EXPECT_EQ(args.m_sslCertificateFiles, SslCertificateFiles("cert.pem", "key.pem", "secret"));
    // The argument after a value option is taken as its value even when it begins with a dash, so
    // "-5" is not looked up as an option. A negative session timeout is accepted here, unlike the
    // limits in the last test, which have to be positive.
    EXPECT_EQ(args.m_webApiSessionTimeoutInSec, -5);
    EXPECT_EQ(args.m_mobileSessionTimeoutInSec, 60);
    EXPECT_EQ(args.m_testDataFillerConfigFilePath, "fill.json");
    EXPECT_EQ(args.m_webRootDir, "web");
    EXPECT_EQ(args.m_logDir, "logs");
}

// The certificate alone decides whether there are SSL files: without it the key and its password
// have no effect and the object stays null. The reverse, a certificate without a key, is a usage
// error (CertificateWithoutKey).
TEST(CommandLineArgsTest, PrivateKeyWithoutCertificateIsIgnored)
{
    const CommandLineArgs args = parse(
        {"--listen", "127.0.0.1:1", "--ssl-private-key", "key.pem", "--ssl-private-key-password", "x"});
    EXPECT_TRUE(args.m_sslCertificateFiles.m_isNull);
}

// The name and the password are stored whether or not a command needs them, so their presence does
// not mean that an account is to be created or changed. Code has to ask m_createAdmin and
// m_changePassword for that.
TEST(CommandLineArgsTest, UserNameAndPasswordAreKeptWithoutAnAccountCommand)
{
    const CommandLineArgs args = parse({"--listen", "127.0.0.1:1", "--username", "bob", "--password", "pw"});
    EXPECT_FALSE(args.m_createAdmin);
    EXPECT_FALSE(args.m_changePassword);
    EXPECT_EQ(args.m_userName, "bob");
    EXPECT_EQ(args.m_password, "pw");

    const CommandLineArgs admin
        = parse({"--listen", "127.0.0.1:1", "--create-admin", "--username", "root", "--password", "pw"});
    EXPECT_TRUE(admin.m_createAdmin);
    EXPECT_EQ(admin.m_userName, "root");
}

// With these two options m_storageDir stays empty instead of taking ./storage. The option decides
// this, not the missing --storage-dir: --install-service without --storage-dir still gets the
// default, as the end of the test shows.
TEST(CommandLineArgsTest, UninstallAndStartNeedNeitherListenNorStorage)
{
    for (const char *option : {"--uninstall-service", "--start-service"}) {
        const CommandLineArgs args = parse({option});
        EXPECT_TRUE(args.m_listenHostPort.isNull()) << option;
        EXPECT_TRUE(args.m_storageDir.isEmpty()) << option;
    }
    EXPECT_TRUE(parse({"--uninstall-service"}).m_uninstallService);
    // The form with one dash works for options without a value too.
    EXPECT_TRUE(parse({"-start-service"}).m_startService);

    const CommandLineArgs install = parse({"--install-service", "--listen", "127.0.0.1:1"});
    EXPECT_TRUE(install.m_installService);
    EXPECT_EQ(install.m_storageDir, "./storage");
}

// --cloud turns managed mode on and makes --control-server known to the parser; without it that
// option is refused as unknown (see HelpVersionAndParseErrors). It may stand after other options,
// and giving it twice changes nothing.
TEST(CommandLineArgsTest, ManagedMode)
{
    const CommandLineArgs args = parse({"--cloud", "--listen", "127.0.0.1:1", "--control-server",
        "10.0.0.1:9000", "--idle-timeout-in-sec", "300", "--cloud"});
    EXPECT_TRUE(args.m_isCloudMode);
    EXPECT_EQ(args.m_controlServerHostPort, HostPort("10.0.0.1", 9000));
    EXPECT_EQ(args.m_idleTimeoutInSec, 300);

    // An explicit 0 is valid and gives the same value as leaving the option out, whereas "1.5" is
    // refused in BadIdleTimeout because the value has to be a whole number.
    const CommandLineArgs noIdle = parse(
        {"--cloud", "--listen", "127.0.0.1:1", "--control-server", "h:1", "--idle-timeout-in-sec", "0"});
    EXPECT_EQ(noIdle.m_idleTimeoutInSec, 0);

    // Starting the service needs neither the listen address nor the control server.
    const CommandLineArgs start = parse({"--cloud", "--start-service"});
    EXPECT_TRUE(start.m_isCloudMode);
    EXPECT_TRUE(start.m_controlServerHostPort.isNull());
}

// The options the parser itself answers, and what the process prints and ends with for them.
TEST(CommandLineArgsTest, HelpVersionAndParseErrors)
{
    using Outcome = CommandLineArgs::Outcome;
    // The name and version are taken from QCoreApplication instead of being written out, so the
    // rows hold for whatever this test program has set. CommandLineProcessTest compares the
    // literal text of the server program.
    const QString versionLine
        = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
    // Errors that the option parser finds, such as an unknown option or a missing value, begin
    // with the application's name and have no quotation marks. The usage errors of the first test
    // have no such prefix.
    const QString applicationPrefix = QCoreApplication::applicationName() + QStringLiteral(": ");
    struct Case
    {
        QStringList arguments;
        Outcome outcome;
        // For help this is only the beginning of the text; for the version and for errors it is
        // the whole text.
        QString textStart;
    };
    // An empty list and --cloud alone, even repeated, count as no arguments: the help is the same,
    // but the outcome is a different one and so is the exit code. When --version and --help are
    // both given, the version is answered. Names are case-sensitive, so --CLOUD is unknown
    // although --cloud is not. A --listen at the very end has no argument left to serve as its
    // value.
    const QList<Case> cases = {
        {{}, Outcome::HelpWithoutArguments, "Usage: "},
        {{"--cloud", "--cloud"}, Outcome::HelpWithoutArguments, "Usage: "},
        {{"-?"}, Outcome::Help, "Usage: "},
        {{"--?"}, Outcome::Help, "Usage: "},
        {{"-h"}, Outcome::Help, "Usage: "},
        {{"--help"}, Outcome::Help, "Usage: "},
        {{"-help"}, Outcome::Help, "Usage: "},
        {{"--help-all"}, Outcome::Help, "Usage: "},
        // Help is answered before the checks of the values.
        {{"--listen", "nope", "-?"}, Outcome::Help, "Usage: "},
        {{"-v"}, Outcome::Version, versionLine},
        {{"--version", "--help"}, Outcome::Version, versionLine},
        // An unknown option is refused before help is looked at.
        {{"-?", "--bogus"}, Outcome::UsageError, applicationPrefix + "Unknown option 'bogus'."},
        {{"--listen", "127.0.0.1:1", "--control-server", "h:1"}, Outcome::UsageError,
            applicationPrefix + "Unknown option 'control-server'."},
        {{"--listen", "127.0.0.1:1", "--CLOUD"}, Outcome::UsageError,
            applicationPrefix + "Unknown option 'CLOUD'."},
        {{"--listen"}, Outcome::UsageError, applicationPrefix + "Missing value after '--listen'."},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.arguments.join(' ').toStdString());
        CommandLineArgs args(QStringList {"sorbel_server", "--listen", "127.0.0.1:1"});
        QString text;
        EXPECT_EQ(CommandLineArgs::read(QStringList {"sorbel_server"} + testCase.arguments, &args, &text),
            testCase.outcome);
        EXPECT_TRUE(text.startsWith(testCase.textStart)) << text.toStdString();
        // The help is long and changes with the options, so its start is enough. The other texts
        // are compared as a whole, because startsWith() would let anything behind them pass.
        if (testCase.outcome == Outcome::Version || testCase.outcome == Outcome::UsageError) {
            EXPECT_EQ(text, testCase.textStart);
        }
        // None of these outcomes writes to the object, so a caller has to look at the outcome
        // before it relies on the members.
        EXPECT_EQ(args.m_listenHostPort, HostPort("127.0.0.1", 1));
    }
    // Help that was asked for is a success. Help shown for lack of arguments ends with 1, so a
    // script that starts the server without its options can notice it.
    EXPECT_EQ(CommandLineArgs::exitCodeOf(Outcome::Help), 0);
    EXPECT_EQ(CommandLineArgs::exitCodeOf(Outcome::Version), 0);
    EXPECT_EQ(CommandLineArgs::exitCodeOf(Outcome::HelpWithoutArguments), 1);

    // The help lists the three help names on one line.
    QString help;
    CommandLineArgs args(QStringList {"sorbel_server", "--listen", "127.0.0.1:1"});
    ASSERT_EQ(CommandLineArgs::read({"sorbel_server", "-?"}, &args, &help), Outcome::Help);
    EXPECT_TRUE(help.contains(QStringLiteral("-?, -h, --help")));
    EXPECT_TRUE(help.contains(QStringLiteral("--help-all")));
    EXPECT_TRUE(help.contains(QStringLiteral("-v, --version")));
}

// The limits of the listener (in all and per peer address) and the login throttle's thresholds: listed by
// the help with their defaults, read as positive numbers, and carried into the server's
// settings, where the listener and the throttle take them.
TEST(CommandLineArgsTest, LimitsPerAddressAndLoginThresholds)
{
    // Ties the name of an option to the member it fills, so that one loop can test all the options
    // in the same way.
    struct Option
    {
        const char *name;
        // A pointer to a member: args.*option.member reads that member of whichever object is at
        // hand.
        int CommandLineArgs::*member;
        int defaultValue;
    };
    // The order of the rows matters. The loop hands out 2, 3, 4 and so on in this order, and the
    // expectations on the config further down name those numbers. A row inserted in the middle
    // shifts the values of the rows after it, so a new one is best added at the end.
    const QList<Option> options = {
        {"max-undecided-sockets-per-address", &CommandLineArgs::m_maxUndecidedSocketsPerAddress, 50},
        {"max-connections-before-login-per-address",
            &CommandLineArgs::m_maxFrameConnectionsWithoutSessionPerAddress, 20},
        {"max-login-failures-per-user-and-address", &CommandLineArgs::m_maxLoginFailuresPerUserAndAddress, 5},
        {"max-login-failures-per-address", &CommandLineArgs::m_maxLoginFailuresPerAddress, 100},
        {"login-failure-window", &CommandLineArgs::m_loginFailureWindowInSec, 900},
        {"max-pending-logins-per-address", &CommandLineArgs::m_maxPendingLoginsPerAddress, 50},
        // The machine's bound (see UndecidedSocketBound), which the help names as such.
        {"max-undecided-sockets", &CommandLineArgs::m_maxUndecidedSockets,
            TcpListenerSettings::AutomaticMaxUndecidedSockets},
        {"max-classified-sockets", &CommandLineArgs::m_maxClassifiedSockets, 1000},
        {"max-event-streams-per-user", &CommandLineArgs::m_maxEventStreamsPerUser, 8},
        {"max-event-streams-per-address", &CommandLineArgs::m_maxEventStreamsPerAddress, 256},
    };
    CommandLineArgs args = parse(minimalArguments);
    QString help;
    ASSERT_EQ(
        CommandLineArgs::read({"sorbel_server", "--help"}, &args, &help), CommandLineArgs::Outcome::Help);
    // The help wraps its descriptions: compare without the line breaks.
    const QString flatHelp = help.simplified();
    EXPECT_TRUE(flatHelp.contains("share it")) << help.toStdString();
    QStringList given = minimalArguments;
    // Counting up gives each option a number of its own, so two options that fill each other's
    // member would be found out.
    int value = 2;
    for (const Option &option : options) {
        SCOPED_TRACE(option.name);
        EXPECT_EQ(parse(minimalArguments).*option.member, option.defaultValue);
        const QString name = QString::fromLatin1(option.name);
        // The " <" that opens the value's name ends the search text. Without it
        // "--max-undecided-sockets" would already be found in
        // "--max-undecided-sockets-per-address".
        const int at = int(flatHelp.indexOf("--" + name + " <"));
        ASSERT_GE(at, 0) << help.toStdString();
        // The default is looked for in the 700 characters from the option's name on, so a
        // description that grows beyond that makes the check fail. The automatic bound is a
        // marker, not a number to show, and the help puts it into words.
        EXPECT_TRUE(flatHelp.mid(at, 700).contains(
            option.defaultValue == TcpListenerSettings::AutomaticMaxUndecidedSockets
                ? QStringLiteral("Default: as many as the machine holds")
                : QStringLiteral("Default value is %1.").arg(option.defaultValue)));
        // 0 and -1 are numbers but not positive, "abc" is no number, and 2147483648 is one more
        // than the largest 32-bit int, 2147483647.
        for (const char *invalid : {"0", "-1", "abc", "2147483648"}) {
            QString usageError;
            EXPECT_EQ(CommandLineArgs::read(QStringList {"sorbel_server"} + minimalArguments
                              + QStringList {"--" + name, QString::fromLatin1(invalid)},
                          &args, &usageError),
                CommandLineArgs::Outcome::UsageError)
                << invalid;
            EXPECT_EQ(usageError, quotedUsageError("The '--" + name + "' option is invalid.")) << invalid;
        }
        // After the loop the list holds the minimal arguments and all ten options, with the values
        // 2 to 11.
        given << "--" + name << QString::number(value++);
    }
    args = parse(given);
    // The loop above left the counter at 12, so it has to start again at 2 to match what was
    // handed out.
    value = 2;
    for (const Option &option : options)
        EXPECT_EQ(args.*option.member, value++) << option.name;

    const SorbelServerConfig config = SorbelServerApp::serverConfig(args, QStringLiteral("/srv/storage"));
    EXPECT_EQ(config.listenerSettings.maxUndecidedSocketsPerAddress, 2);
    EXPECT_EQ(config.listenerSettings.maxFrameConnectionsWithoutSessionPerAddress, 3);
    EXPECT_EQ(config.loginThrottleSettings.maxFailuresPerUserNameAndAddress, 4);
    EXPECT_EQ(config.loginThrottleSettings.maxFailuresPerAddress, 5);
    // The window was the fifth option and got 6. The option is in seconds and the setting in
    // milliseconds: 6 * 1000 = 6000.
    EXPECT_EQ(config.loginThrottleSettings.windowMillis, 6000);
    EXPECT_EQ(config.loginThrottleSettings.maxPendingLoginsPerAddress, 7);
    EXPECT_EQ(config.listenerSettings.maxUndecidedSockets, 8);
    EXPECT_EQ(config.listenerSettings.maxClassifiedSocketsWaiting, 9);
    // The defaults are those the listener and the throttle have without a command line.
    const SorbelServerConfig defaults
        = SorbelServerApp::serverConfig(parse(minimalArguments), "/srv/storage");
    // Compared with default-constructed settings instead of numbers, so the test fails when the
    // default of an option and that of its setting drift apart.
    EXPECT_EQ(defaults.listenerSettings.maxUndecidedSockets, TcpListenerSettings().maxUndecidedSockets);
    EXPECT_EQ(defaults.listenerSettings.maxClassifiedSocketsWaiting,
        TcpListenerSettings().maxClassifiedSocketsWaiting);
    EXPECT_EQ(defaults.listenerSettings.maxUndecidedSocketsPerAddress,
        TcpListenerSettings().maxUndecidedSocketsPerAddress);
    EXPECT_EQ(defaults.listenerSettings.maxFrameConnectionsWithoutSessionPerAddress,
        TcpListenerSettings().maxFrameConnectionsWithoutSessionPerAddress);
    EXPECT_EQ(defaults.loginThrottleSettings.maxFailuresPerUserNameAndAddress,
        LoginThrottleSettings().maxFailuresPerUserNameAndAddress);
    EXPECT_EQ(
        defaults.loginThrottleSettings.maxFailuresPerAddress, LoginThrottleSettings().maxFailuresPerAddress);
    // The option's default of 900 seconds has to equal a setting of 900000 milliseconds.
    EXPECT_EQ(defaults.loginThrottleSettings.windowMillis, LoginThrottleSettings().windowMillis);
    EXPECT_EQ(defaults.loginThrottleSettings.maxPendingLoginsPerAddress,
        LoginThrottleSettings().maxPendingLoginsPerAddress);
}
