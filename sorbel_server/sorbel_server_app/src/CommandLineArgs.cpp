/*
 * Turns the server's command line into the settings of a CommandLineArgs object, or into an
 * outcome with a text for the operator. parse does the work in one pass: it registers the options,
 * answers version and help requests, then checks and stores the values group by group, and the
 * first error ends it. The constructors that take arguments print the text and end the process
 * unless the outcome is Accepted, while read hands both back to its caller. Limits and timeouts
 * have their defaults in the members before parse runs, and an option left out leaves them as they
 * are.
 */
#include "CommandLineArgs.h"

#include "input_validators/PasswordInputValidator.h"
#include "input_validators/UserNameInputValidator.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Written with its dashes because it is compared with the raw arguments. The names below go to
// QCommandLineOption, which takes them without dashes.
const QString cloudModeArgument = QStringLiteral("--cloud");

const QString listenName = QStringLiteral("listen");
const QString storageDirName = QStringLiteral("storage-dir");
const QString sslCertificateName = QStringLiteral("ssl-certificate");
const QString sslPrivateKeyName = QStringLiteral("ssl-private-key");
const QString sslPrivateKeyPasswordName = QStringLiteral("ssl-private-key-password");
const QString createAdminName = QStringLiteral("create-admin");
const QString changePasswordName = QStringLiteral("change-password");
const QString runAsServiceName = QStringLiteral("run-as-service");
const QString installServiceName = QStringLiteral("install-service");
const QString uninstallServiceName = QStringLiteral("uninstall-service");
const QString startServiceName = QStringLiteral("start-service");
const QString userNameName = QStringLiteral("username");
const QString passwordName = QStringLiteral("password");
const QString controlServerName = QStringLiteral("control-server");
const QString idleTimeoutName = QStringLiteral("idle-timeout-in-sec");
const QString controlServerCertificateName = QStringLiteral("control-server-certificate");
const QString webApiSessionTimeoutName = QStringLiteral("web-api-session-timeout");
const QString mobileSessionTimeoutName = QStringLiteral("mobile-session-timeout");
const QString testDataFillerConfigName = QStringLiteral("test-data-filler-config");
const QString webRootDirName = QStringLiteral("web-root-dir");
const QString logDirName = QStringLiteral("log-dir");
const QString pushTokenServiceName = QStringLiteral("push-token-service");
const QString maxUndecidedSocketsName = QStringLiteral("max-undecided-sockets");
const QString maxUndecidedSocketsPerAddressName = QStringLiteral("max-undecided-sockets-per-address");
const QString maxClassifiedSocketsName = QStringLiteral("max-classified-sockets");
const QString maxFrameConnectionsWithoutSessionPerAddressName
    = QStringLiteral("max-connections-before-login-per-address");
const QString maxLoginFailuresPerUserAndAddressName
    = QStringLiteral("max-login-failures-per-user-and-address");
const QString maxLoginFailuresPerAddressName = QStringLiteral("max-login-failures-per-address");
const QString loginFailureWindowName = QStringLiteral("login-failure-window");
const QString maxPendingLoginsPerAddressName = QStringLiteral("max-pending-logins-per-address");
const QString maxEventStreamsPerUserName = QStringLiteral("max-event-streams-per-user");
const QString maxEventStreamsPerAddressName = QStringLiteral("max-event-streams-per-address");

// Stands for the value in the help and names the expected format in the error texts, so both read
// alike.
const QString hostPortValueName = QStringLiteral("HOST:PORT");
// Serves both as the parser's default for the storage directory and as the value in the help's
// example.
const QString defaultStorageDir = QStringLiteral("./storage");

// Gives an option name as the operator types it, in single quotation marks: listen becomes
// '--listen'.
QString quoted(const QString &optionName)
{
    return QStringLiteral("'--") + optionName + QStringLiteral("'");
}

// A usage error written as plain text.
CommandLineArgs::Outcome failPlain(const char *message, QString *text)
{
    *text = QString::fromUtf8(message);
    return CommandLineArgs::Outcome::UsageError;
}

// A usage error composed at run time, written in double quotation marks.
CommandLineArgs::Outcome fail(const QString &message, QString *text)
{
    *text = QLatin1Char('"') + message + QLatin1Char('"');
    return CommandLineArgs::Outcome::UsageError;
}

// Why the listen address is refused, in the operator's terms.
QString invalidListenAddressText(const QString &value, HostPort::Error error)
{
    const QString prefix = QStringLiteral("Invalid ") + quoted(listenName) + QStringLiteral(" option. ");
    // Splits at the last colon, since an IPv6 host has colons of its own: "[::1]:70000" gives the
    // host "[::1]" and, further down, the port "70000".
    const QString host = value.left(value.lastIndexOf(QLatin1Char(':')));
    const QString theHost = QStringLiteral("The host ") + host;
    // The cases that return name the exact reason. None and Format leave the switch and get the
    // general text about the expected format.
    switch (error) {
    case HostPort::Error::None:
    case HostPort::Error::Format:
        break;
    case HostPort::Error::Port:
        return prefix + QStringLiteral("The port ") + value.mid(value.lastIndexOf(QLatin1Char(':')) + 1)
            + QStringLiteral(" is no decimal number from 0 to 65535 without sign or leading zeros.");
    case HostPort::Error::NonStandardNumber:
        return prefix + theHost
            + QStringLiteral(" is no IPv4 address in its standard form, four decimal numbers without leading "
                             "zeros.");
    case HostPort::Error::Ipv4Mapped:
        return prefix + theHost
            + QStringLiteral(" is an IPv4-mapped IPv6 address: write the IPv4 address itself.");
    case HostPort::Error::Scope:
        return prefix + theHost
            + QStringLiteral(" has a scope that is not the name or decimal index of an interface of this "
                             "system, or is not a link-local address.");
    case HostPort::Error::AnyAddressNotWritten:
        return prefix + theHost
            + QStringLiteral(" names the any-address: every interface is listened on only when 0.0.0.0 or "
                             "[::] is written.");
    case HostPort::Error::NotAnAddressOrName:
        return prefix + theHost
            + QStringLiteral(" is no IPv4 or IPv6 address and no host name of letters, digits, hyphens and "
                             "dots.");
    // A name that was not allowed to be looked up and one that was looked up in vain read the same
    // to the operator.
    case HostPort::Error::NameLookupForbidden:
    case HostPort::Error::NameDoesNotResolve:
        return prefix + theHost
            + QStringLiteral(" is no IPv4 or IPv6 address and no host name that resolves.");
    }
    return prefix + hostPortValueName + QStringLiteral(" format is expected.");
}

// A decimal number that fits a signed 32-bit value; an empty text leaves the default.
bool readSeconds(const QString &text, int *value)
{
    // An option that was not given has an empty value in the parser, so it arrives here too and
    // counts as success, with *value untouched.
    if (text.isEmpty())
        return true;
    bool ok = false;
    // toInt reports a text that is no number and one beyond the int range alike through ok: "12x"
    // and "3000000000" are both refused. The result goes to a local first, so a refused text
    // leaves *value alone.
    const int number = text.toInt(&ok, 10);
    if (!ok)
        return false;
    *value = number;
    return true;
}

// A decimal number from 1 to the largest signed 32-bit value; an empty text leaves the default
// (which may stand for a figure worked out later, as the machine's bound of sockets in detection).
bool readPositive(const QString &text, int *value)
{
    if (text.isEmpty())
        return true;
    // readSeconds writes into this copy, so a number that can be read but is too small never
    // reaches *value: "0" is read as 0, fails the bound of 1, and the default stays.
    int number = *value;
    if (!readSeconds(text, &number) || number < 1)
        return false;
    *value = number;
    return true;
}

// One sample command line of the help text: what it shows, and its options in the order in which
// they are written.
struct Example
{
    const char *title;
    // Pairs of an option name without dashes and its value; the value is empty for an option that
    // takes none.
    QList<QPair<QString, QString>> options;
};

// Builds the text at the head of the help: a line about the product, then one sample command per
// example, each starting with the program's name as it was called. The names come from the
// constants above, so a renamed option is renamed here too.
QString applicationDescription(const QString &program)
{
    const QString listenValue = QStringLiteral("127.0.0.1:7777");
    const QString password = QStringLiteral("rezezi");
    const QList<Example> examples = {
        {"in minimal configuration", {{listenName, listenValue}}},
        {"set server storage directory", {{listenName, listenValue}, {storageDirName, defaultStorageDir}}},
        {"use regular (not self signed) SSL certificate",
            {{listenName, listenValue}, {sslCertificateName, QStringLiteral("./cert.pem")},
                {sslPrivateKeyName, QStringLiteral("./key.pem")}, {sslPrivateKeyPasswordName, password}}},
        {"create a new user with administrator rights",
            {{listenName, listenValue}, {createAdminName, QString()}, {userNameName, QStringLiteral("admin")},
                {passwordName, password}}},
        {"change the password of an existing user",
            {{listenName, listenValue}, {changePasswordName, QString()},
                {userNameName, QStringLiteral("admin")}, {passwordName, password}}},
        {"install the server as a Windows service",
            {{listenName, listenValue},
                {storageDirName, QStringLiteral("C:/ProgramData/Sorbel/Server/storage")},
                {installServiceName, QString()}}},
    };

    QString description
        = QStringLiteral("\r\nThe Sorbel Server is the server-side part of Sorbel Corporate Messenger");
    for (const Example &example : examples) {
        QString text = QStringLiteral("\r\n\r\nExample (") + QLatin1String(example.title)
            + QStringLiteral("):\r\n  ") + program;
        for (const auto &[name, value] : example.options) {
            // An option without a value leaves a blank behind it, as in "--create-admin ", and the
            // next one must not add a second. After the program's name or a value there is none
            // yet, so it is added.
            if (!text.endsWith(QLatin1Char(' ')))
                text += QLatin1Char(' ');
            text += QStringLiteral("--") + name + QLatin1Char(' ') + value;
        }
        description += text;
    }
    return description;
}

} // namespace

// The parameter is not read, but it makes the caller have an application object, which
// QCoreApplication::arguments() needs. The constructor returns only when the arguments were
// accepted, so whoever holds the finished object need not check it.
CommandLineArgs::CommandLineArgs(const QCoreApplication &)
{
    QString text;
    const Outcome outcome = parse(QCoreApplication::arguments(), &text);
    if (outcome != Outcome::Accepted)
        exitWith(outcome, text);
}

// Does the same for a list given by the caller. As in the list of the application, the first
// element has to be the program's name: parse skips it as an option and shows it in the help's
// examples.
CommandLineArgs::CommandLineArgs(const QStringList &arguments)
{
    QString text;
    const Outcome outcome = parse(arguments, &text);
    if (outcome != Outcome::Accepted)
        exitWith(outcome, text);
}

// Parses without ending the process. The work is done on a separate object because parse stores
// values as it goes and may stop halfway; *args is replaced as a whole when the outcome is
// Accepted and otherwise keeps its former content. *text is written in either case and is empty
// after success.
CommandLineArgs::Outcome CommandLineArgs::read(
    const QStringList &arguments, CommandLineArgs *args, QString *text)
{
    CommandLineArgs read;
    QString readText;
    const Outcome outcome = read.parse(arguments, &readText);
    if (outcome == Outcome::Accepted)
        *args = read;
    *text = readText;
    return outcome;
}

// Help that was asked for is a success. The help shown because no arguments were given counts as a
// failure, so a script that starts the server without options notices it.
int CommandLineArgs::exitCodeOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Accepted:
    case Outcome::Help:
    case Outcome::Version:
        return 0;
    case Outcome::HelpWithoutArguments:
    case Outcome::UsageError:
        return 1;
    }
    // Reached only by a value outside the enumeration, which counts as a failure.
    return 1;
}

// Runs before the logger exists: the text goes straight to the console, and nothing is
// configured, written or created.
void CommandLineArgs::exitWith(Outcome outcome, const QString &text)
{
    // Only usage errors go to the error stream. The help shown for missing arguments goes to
    // standard output, although its exit code is 1.
    std::FILE *stream = outcome == Outcome::UsageError ? stderr : stdout;
    // The console expects the encoding of the system's locale. Some texts end with a line break
    // and others do not, so one is added only where it is missing.
    QByteArray line = text.toLocal8Bit();
    if (!line.endsWith('\n'))
        line += '\n';
    std::fputs(line.constData(), stream);
    std::fflush(stream);
    // std::exit does not unwind the stack: local objects of the callers, such as the application
    // object, are not destroyed.
    std::exit(exitCodeOf(outcome));
}

// Reads the whole command line into the members. The list is taken by value because the cloud
// argument is removed from it. *text is written together with an outcome other than Accepted and
// is left alone on success. After a failure some members are already set and others not, so the
// object must not be used then.
CommandLineArgs::Outcome CommandLineArgs::parse(QStringList arguments, QString *text)
{
    // Has to come before the parser runs, which has no such option and would refuse it as unknown.
    // It is found at any position, and repeating it does no harm.
    m_isCloudMode = arguments.removeAll(cloudModeArgument) > 0;

    QCommandLineParser parser;
    // Makes "-listen" mean the same as "--listen". By default the parser would read it as the
    // single-letter options l, i, s, t, e and n.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The parser's own help option has no "-?" on this platform; this one has all three names.
    const QCommandLineOption help({QStringLiteral("?"), QStringLiteral("h"), QStringLiteral("help")},
        QStringLiteral("Displays help on commandline options."));
    // Registered by hand because the parser's own help option, which would bring it along, is not
    // used. Both help options lead to the same text below.
    const QCommandLineOption helpAll(
        QStringLiteral("help-all"), QStringLiteral("Displays help including Qt specific options."));
    parser.addOption(help);
    parser.addOption(helpAll);
    // Adds -v and --version. The returned option is kept to ask for it after parsing.
    const QCommandLineOption version = parser.addVersionOption();

    const QCommandLineOption listen(listenName,
        QStringLiteral("Causes the Sorbel Server to listen on the interface specified by HOST:PORT."),
        hostPortValueName);
    // The last argument is the default, which parser.value returns when the option is absent.
    const QCommandLineOption storageDir(storageDirName,
        QStringLiteral("The directory where Sorbel Server will keep database and attachments."),
        QStringLiteral("STORAGE_DIR"), defaultStorageDir);
    const QCommandLineOption sslCertificate(sslCertificateName,
        QStringLiteral("Pathname to SSL certificate file (PEM encoding)."), QStringLiteral("SSL_CERT_FILE"));
    const QCommandLineOption sslPrivateKey(sslPrivateKeyName,
        QStringLiteral("Pathname to SSL private key file (RSA algorithm, PEM encoding). "),
        QStringLiteral("SSL_PKEY_FILE"));
    const QCommandLineOption sslPrivateKeyPassword(sslPrivateKeyPasswordName,
        QStringLiteral("When using password-protected SSL private key sets the password. See the ")
            + quoted(sslPrivateKeyName) + QStringLiteral(" option."),
        QStringLiteral("PASSWORD"));
    // Without a value name the option is a mere switch: isSet tells whether it was given, and the
    // word after it is not taken as its value.
    const QCommandLineOption createAdmin(
        createAdminName, QStringLiteral("Create a new user with administrator rights."));
    const QCommandLineOption changePassword(
        changePasswordName, QStringLiteral("Change the password of an existing user."));
    // Has no member of its own: parse registers it so that it is accepted, and later refuses it
    // next to a service management option.
    const QCommandLineOption runAsService(
        runAsServiceName, QStringLiteral("Runs Sorbel Server under Windows Service Control Manager."));
    const QCommandLineOption installService(
        installServiceName, QStringLiteral("Installs or updates Sorbel Server as a Windows service."));
    const QCommandLineOption uninstallService(uninstallServiceName,
        QStringLiteral("Stops and removes the Sorbel Server Windows service if it exists."));
    const QCommandLineOption startService(
        startServiceName, QStringLiteral("Starts the Sorbel Server Windows service if it is installed."));
    const QString accountCommands
        = quoted(createAdminName) + QStringLiteral(" or ") + quoted(changePasswordName);
    // The validator only supplies the rules for the help text here. Further down the name is
    // checked for being present, and the same goes for the password.
    const QCommandLineOption userName(userNameName,
        QStringLiteral("Specifies username for ") + accountCommands + QStringLiteral(" option. ")
            + UserNameInputValidator().description(),
        QStringLiteral("USER_NAME"));
    const QCommandLineOption password(passwordName,
        QStringLiteral("Specifies password for ") + accountCommands + QStringLiteral(" option ")
            + PasswordInputValidator(PasswordInputValidator::StrengthCheck::On).description(),
        QStringLiteral("USER_PASSWORD"));
    const QCommandLineOption controlServer(controlServerName,
        QStringLiteral(
            "Causes the Sorbel Server to connect to Control Server on HOST:PORT when run in daemon mode."),
        hostPortValueName);
    const QCommandLineOption idleTimeout(idleTimeoutName,
        QStringLiteral("Causes the Sorbel Server to quit if not connections for specified seconds."),
        QStringLiteral("IDLE_TIMEOUT"));
    const QCommandLineOption controlServerCertificate(controlServerCertificateName,
        QStringLiteral("Pathname to the Control Server's certificate file (PEM encoding). The Control "
                       "Server is trusted with this certificate although it is self-signed or issued "
                       "for another host name."),
        QStringLiteral("CERT_FILE"));
    // This default and that of the mobile session are written out in the text, half an hour and
    // seven days in seconds. Unlike those of the limits below they do not follow the members, so a
    // changed default has to be changed here as well.
    const QCommandLineOption webApiSessionTimeout(webApiSessionTimeoutName,
        QStringLiteral(
            "Specifies the time, in seconds, between web-api client requests before the server will "
            "invalidate the user session. Default value is 1800."),
        QStringLiteral("T"));
    const QCommandLineOption mobileSessionTimeout(mobileSessionTimeoutName,
        QStringLiteral("Specifies the time, in seconds, between mobile client logins before the server will "
                       "invalidate the user session. Default value is 604800."),
        QStringLiteral("T"));
    // Not const, unlike its neighbours, because the flag is set afterwards. A hidden option is
    // parsed like the others and merely missing from the help.
    QCommandLineOption testDataFillerConfig(testDataFillerConfigName,
        QStringLiteral(
            "Specifies the path to the configuration file for filling the database with test data."),
        QStringLiteral("TEST_DATA_DIR"));
    testDataFillerConfig.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption webRootDir(webRootDirName,
        QStringLiteral("Specifies the path to the directory containing static web resources."),
        QStringLiteral("WEB_ROOT_DIR"));
    const QCommandLineOption pushTokenService(pushTokenServiceName,
        QStringLiteral("The origin (https://host[:port]) of the push-token service that gives the access "
                       "tokens for pushes to mobile clients through the shared FCM project and APNs. "
                       "Without it, only an organisation's own Firebase project is used."),
        QStringLiteral("URL"));
    const QCommandLineOption logDir(logDirName,
        QStringLiteral("The directory where Sorbel Server will keep logs. Specifying this option enables log "
                       "write to a file."),
        QStringLiteral("LOGS_DIR"));

    // The help lists the options in the order in which they are added.
    parser.addOption(listen);
    parser.addOption(storageDir);
    parser.addOption(sslCertificate);
    parser.addOption(sslPrivateKey);
    parser.addOption(sslPrivateKeyPassword);
    parser.addOption(createAdmin);
    parser.addOption(changePassword);
    parser.addOption(runAsService);
    parser.addOption(installService);
    parser.addOption(uninstallService);
    parser.addOption(startService);
    parser.addOption(userName);
    parser.addOption(password);
    // Without cloud mode these three are unknown to the parser: it refuses them, and the help does
    // not show them. Their values may therefore be asked for only under the same condition, as is
    // done below.
    if (m_isCloudMode) {
        parser.addOption(controlServer);
        parser.addOption(idleTimeout);
        parser.addOption(controlServerCertificate);
    }
    parser.addOption(webApiSessionTimeout);
    parser.addOption(mobileSessionTimeout);
    parser.addOption(testDataFillerConfig);
    parser.addOption(webRootDir);
    parser.addOption(logDir);
    parser.addOption(pushTokenService);

    // The limits of the listener and the login throttle, each with its member and the help's default.
    struct Limit
    {
        QCommandLineOption option;
        // Points to the member of this object that takes the value. It holds the default until the
        // option is read.
        int *value;
    };
    // Begins with a blank because it is appended to a finished sentence.
    const QString sharedAddressNote = QStringLiteral(
        " All the users of a network behind one address (an office behind NAT, a VPN) share it.");
    // Each entry ties an option to its member, so a new limit needs just one entry: the loops over
    // this list register it and read it. The list must be built before any value is read, because
    // the help texts take their defaults from the members at this moment. The first entry
    // describes its default in words, since that figure depends on the machine.
    const QList<Limit> limits = {
        {QCommandLineOption(maxUndecidedSocketsName,
             QStringLiteral("The most connections in all whose protocol is not known yet (TLS handshake "
                            "included). One address holds at most an eighth of them; when they are "
                            "all taken, a new connection of an address that holds fewer than another "
                            "takes the place of that one's oldest connection, which is closed. Default: "
                            "as many as the machine holds, half the file descriptors below the open-file "
                            "limit and its reserve, and no more than a sixteenth of the memory."),
             QStringLiteral("N")),
            &m_maxUndecidedSockets},
        {QCommandLineOption(maxUndecidedSocketsPerAddressName,
             QStringLiteral("The most connections from one address whose protocol is not known yet (TLS "
                            "handshake included); a further one is closed at once. Default value is %1.")
                     .arg(m_maxUndecidedSocketsPerAddress)
                 + sharedAddressNote,
             QStringLiteral("N")),
            &m_maxUndecidedSocketsPerAddress},
        {QCommandLineOption(maxClassifiedSocketsName,
             QStringLiteral("The most connections in all whose protocol is known and that wait to be "
                            "served. One address holds at most an eighth of them, beyond it its newest "
                            "is closed; when they are all taken, a new one of an address that holds "
                            "fewer than another takes the place of that one's oldest, which is closed. "
                            "Default value is %1.")
                 .arg(m_maxClassifiedSockets),
             QStringLiteral("N")),
            &m_maxClassifiedSockets},
        {QCommandLineOption(maxFrameConnectionsWithoutSessionPerAddressName,
             QStringLiteral("The most client connections from one address that have not logged in yet; a "
                            "further one is closed at once. Default value is %1.")
                     .arg(m_maxFrameConnectionsWithoutSessionPerAddress)
                 + sharedAddressNote,
             QStringLiteral("N")),
            &m_maxFrameConnectionsWithoutSessionPerAddress},
        {QCommandLineOption(maxLoginFailuresPerUserAndAddressName,
             QStringLiteral("Failed logins of one user name from one address within the login failure "
                            "window before that name's logins from that address are refused for a delay "
                            "(from 1 s, doubling to 30 s); other addresses are not affected. Default "
                            "value is %1.")
                 .arg(m_maxLoginFailuresPerUserAndAddress),
             QStringLiteral("N")),
            &m_maxLoginFailuresPerUserAndAddress},
        {QCommandLineOption(maxLoginFailuresPerAddressName,
             QStringLiteral("Failed logins from one address, whatever the user names, within the login "
                            "failure window before logins from that address are refused for a delay; users "
                            "who logged in from that address in the last 12 hours are not delayed by it. "
                            "Default value is %1.")
                     .arg(m_maxLoginFailuresPerAddress)
                 + sharedAddressNote,
             QStringLiteral("N")),
            &m_maxLoginFailuresPerAddress},
        {QCommandLineOption(loginFailureWindowName,
             QStringLiteral("The time, in seconds, within which failed logins are counted. Default value "
                            "is %1.")
                 .arg(m_loginFailureWindowInSec),
             QStringLiteral("T")),
            &m_loginFailureWindowInSec},
        {QCommandLineOption(maxPendingLoginsPerAddressName,
             QStringLiteral("The most logins under way at once from one address (one per connection); a "
                            "further one is refused at once. Default value is %1.")
                     .arg(m_maxPendingLoginsPerAddress)
                 + sharedAddressNote,
             QStringLiteral("N")),
            &m_maxPendingLoginsPerAddress},
        {QCommandLineOption(maxEventStreamsPerUserName,
             QStringLiteral("The most WebSocket event streams of one user open at once (browser pages); "
                            "a further one closes that user's oldest stream. Default value is %1.")
                 .arg(m_maxEventStreamsPerUser),
             QStringLiteral("N")),
            &m_maxEventStreamsPerUser},
        {QCommandLineOption(maxEventStreamsPerAddressName,
             QStringLiteral("The most WebSocket event streams from one address open at once, whatever "
                            "their users; a further one is refused. Default value is %1.")
                     .arg(m_maxEventStreamsPerAddress)
                 + sharedAddressNote,
             QStringLiteral("N")),
            &m_maxEventStreamsPerAddress},
    };
    for (const Limit &limit : limits)
        parser.addOption(limit.option);

    // value(0) gives an empty name for an empty list, where an index access would be out of range.
    // It comes after the options so that the help text below is complete.
    parser.setApplicationDescription(applicationDescription(arguments.value(0)));

    // The cloud argument is already gone, so a call with nothing but "--cloud" counts as one
    // without arguments too.
    if (arguments.size() <= 1) {
        *text = parser.helpText();
        return Outcome::HelpWithoutArguments;
    }

    // In the order in which the parser itself would act on them.
    if (!parser.parse(arguments)) {
        *text = QCoreApplication::applicationName() + QStringLiteral(": ") + parser.errorText();
        // parse, unlike the parser's process, does not end the program on an error but leaves it
        // to be reported here.
        return Outcome::UsageError;
    }
    // Version and help come before the checks of the values, so they work without the required
    // options. When both are given, the version wins.
    if (parser.isSet(version)) {
        *text
            = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion();
        return Outcome::Version;
    }
    if (parser.isSet(help) || parser.isSet(helpAll)) {
        *text = parser.helpText();
        return Outcome::Help;
    }

    m_installService = parser.isSet(installService);
    m_uninstallService = parser.isSet(uninstallService);
    m_startService = parser.isSet(startService);
    // Adds the flags up as 0 or 1: installing and starting in one call gives 2 and is refused,
    // while exactly 1 leads to the checks of the combinations below.
    const int serviceCommands = int(m_installService) + int(m_uninstallService) + int(m_startService);
    if (serviceCommands > 1)
        return failPlain("Only one of service management options can be used at a time.", text);
    if (serviceCommands == 1) {
        if (parser.isSet(runAsService))
            return failPlain(
                "The 'run-as-service' option cannot be combined with service management options.", text);
        if (parser.isSet(createAdmin) || parser.isSet(changePassword))
            return failPlain(
                "Service management options cannot be combined with user management options.", text);
    }

    // Removing or starting the service needs no address and no storage directory, so a listen
    // value given with them is not even looked at. Installing does need both, as does a normal
    // start.
    const bool listenRequired = !m_uninstallService && !m_startService;
    if (listenRequired) {
        const QString listenValue = parser.value(listen);
        if (listenValue.isEmpty())
            return fail(
                QStringLiteral("The ") + quoted(listenName) + QStringLiteral(" option is required."), text);
        // One strict reader for the host and the port, so that the address bound is the one
        // every parser of the server reads; refused before anything is logged or created.
        HostPort::Error error = HostPort::Error::None;
        // Tells through error why a text is refused. The conversion to an address below reports
        // into the same variable, so one check covers both steps.
        m_listenHostPort = HostPort::fromStrictString(listenValue, &error);
        // A host name is looked up once: the address read first, then the name's others.
        QHostAddress listenAddress;
        // Filled by the lookup function below as a by-product, and empty when no name was looked
        // up.
        QList<QHostAddress> resolved;
        // Passes the lookup's result on and keeps a copy. The copy lets the name's further
        // addresses be used without a second lookup, which might answer differently.
        const auto resolve = [&resolved](const QString &name) {
            resolved = HostPort::resolveName(name);
            return resolved;
        };
        if (error == HostPort::Error::None)
            m_listenHostPort.toHostAddress(&listenAddress, resolve, &error);
        if (error != HostPort::Error::None) {
            // Drops the refused value, so the member does not keep an address that was read but
            // cannot be listened on.
            m_listenHostPort = HostPort();
            return fail(invalidListenAddressText(listenValue, error), text);
        }
        // The address chosen by the conversion always comes first, and the others follow in the
        // order of the lookup.
        m_listenAddresses = {listenAddress};
        // The name's other addresses are read as strictly as one that is written.
        for (const QHostAddress &address : std::as_const(resolved)) {
            // Takes the strictly read form, which is what goes into the list. For a name that
            // resolves to A, B and A again, the list starts with A, the loop skips A, appends B
            // and skips the last A. An address that fails the strict reading is left out without
            // an error. The port 0 only fills the constructor's place, as the list holds addresses
            // alone.
            QHostAddress read;
            if (!m_listenAddresses.contains(address)
                && HostPort(address.toString(), 0).toHostAddress(&read, HostPort::NameLookup::Forbidden))
                m_listenAddresses.append(read);
        }
        m_storageDir = parser.value(storageDir);
        // Happens only when an empty value is given on purpose, since a missing option yields the
        // default directory.
        if (m_storageDir.isEmpty())
            return fail(
                QStringLiteral("The ") + quoted(storageDirName) + QStringLiteral(" option is required."),
                text);
    }

    const QString certificatePath = parser.value(sslCertificate);
    const QString privateKeyPath = parser.value(sslPrivateKey);
    // The certificate decides: without it the key and its password are not used and the member
    // keeps its initial state. With it the key is required. Only the paths are stored here; the
    // files are not opened.
    if (!certificatePath.isEmpty()) {
        if (privateKeyPath.isEmpty())
            return fail(QStringLiteral("The ") + quoted(sslPrivateKeyName)
                    + QStringLiteral(" option is required to enable SSL encryption."),
                text);
        m_sslCertificateFiles
            = SslCertificateFiles(certificatePath, privateKeyPath, parser.value(sslPrivateKeyPassword));
    }

    // Name and password are stored even without an account command, but they are required only
    // with one. That an account command does not meet a service command has been ensured above.
    m_createAdmin = parser.isSet(createAdmin);
    m_changePassword = parser.isSet(changePassword);
    m_userName = parser.value(userName);
    m_password = parser.value(password);
    if (m_createAdmin) {
        // Checked before the name and the password, so two contradicting commands are reported as
        // such and not as a missing value.
        if (m_changePassword)
            return fail(QStringLiteral("The options ") + quoted(createAdminName) + QStringLiteral(" and ")
                    + quoted(changePasswordName) + QStringLiteral(" can't be used simultaneously."),
                text);
        if (m_userName.isEmpty())
            return fail(QStringLiteral("The ") + quoted(userNameName)
                    + QStringLiteral(" option is required to create new user with admin rights."),
                text);
        if (m_password.isEmpty())
            return fail(QStringLiteral("The ") + quoted(passwordName)
                    + QStringLiteral(" option is required to create new user with admin rights."),
                text);
    } else if (m_changePassword) {
        if (m_userName.isEmpty())
            return fail(QStringLiteral("The ") + quoted(userNameName)
                    + QStringLiteral(" option is required to change user password."),
                text);
        if (m_password.isEmpty())
            return fail(QStringLiteral("The ") + quoted(passwordName)
                    + QStringLiteral(" option is required to update user password."),
                text);
    }

    if (m_isCloudMode) {
        // Mirrors the rule for the listen address: removing or starting the service needs no
        // control server. The certificate and the idle timeout are read in either case.
        if (listenRequired) {
            const QString controlServerValue = parser.value(controlServer);
            if (controlServerValue.isEmpty())
                return fail(QStringLiteral("The ") + quoted(controlServerName)
                        + QStringLiteral(" option is required."),
                    text);
            // A null result is the only sign of a value that could not be read, so the message can
            // name just the expected format, not a reason as for the listen address.
            m_controlServerHostPort = HostPort::fromString(controlServerValue);
            if (m_controlServerHostPort.isNull())
                return fail(QStringLiteral("Invalid ") + quoted(controlServerName)
                        + QStringLiteral(" option. ") + hostPortValueName
                        + QStringLiteral(" format is expected."),
                    text);
        }
        // Just the path is taken over; an empty one means that the option was not given.
        m_controlServerCertificateFile = parser.value(controlServerCertificate);
        if (!readSeconds(parser.value(idleTimeout), &m_idleTimeoutInSec))
            return fail(
                QStringLiteral("The ") + quoted(idleTimeoutName) + QStringLiteral(" option is invalid."),
                text);
    }

    // Unlike the idle timeout, the two session timeouts apply with and without cloud mode.
    if (!readSeconds(parser.value(webApiSessionTimeout), &m_webApiSessionTimeoutInSec))
        return fail(
            QStringLiteral("The ") + quoted(webApiSessionTimeoutName) + QStringLiteral(" option is invalid."),
            text);
    if (!readSeconds(parser.value(mobileSessionTimeout), &m_mobileSessionTimeoutInSec))
        return fail(
            QStringLiteral("The ") + quoted(mobileSessionTimeoutName) + QStringLiteral(" option is invalid."),
            text);

    // Asks whether the option was given, not whether its value is empty: an empty value is an
    // invalid URL and is refused, while an empty limit below keeps its default.
    if (parser.isSet(pushTokenService)) {
        // An origin only: the service's paths are the server's own.
        const QUrl origin(parser.value(pushTokenService), QUrl::StrictMode);
        // Refuses whatever goes beyond scheme, host and port: user information, a query, a
        // fragment, or a path other than a lone slash. A path of "/" passes, "/v1" does not.
        if (!origin.isValid() || origin.scheme() != QLatin1String("https") || origin.host().isEmpty()
            || !origin.userInfo().isEmpty()
            || !(origin.path().isEmpty() || origin.path() == QLatin1String("/")) || origin.hasQuery()
            || origin.hasFragment())
            return fail(QStringLiteral("The ") + quoted(pushTokenServiceName)
                    + QStringLiteral(" option is invalid. https://HOST[:PORT] is expected."),
                text);
        // Removes the lone slash that the check lets through, so the stored origin has no slash at
        // its end and a path starting with one can be appended directly.
        m_pushTokenServiceOrigin = origin.toString(QUrl::RemovePath);
    }
    // Writes straight into the members through the pointers. If the third limit is invalid, the
    // first two are already stored, which is why read parses into an object of its own.
    for (const Limit &limit : limits) {
        if (!readPositive(parser.value(limit.option), limit.value))
            return fail(QStringLiteral("The ") + quoted(limit.option.names().constFirst())
                    + QStringLiteral(" option is invalid."),
                text);
    }
    // These three are stored as given; an empty text means that the option is absent. For the log
    // directory that leaves logging to a file off, as the option's help says.
    m_testDataFillerConfigFilePath = parser.value(testDataFillerConfig);
    m_webRootDir = parser.value(webRootDir);
    m_logDir = parser.value(logDir);
    return Outcome::Accepted;
}
