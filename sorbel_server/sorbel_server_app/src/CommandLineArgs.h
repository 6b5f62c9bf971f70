#pragma once

#include "HttpRequestProcessor.h"
#include "LoginThrottleSettings.h"
#include "SslCertificateFiles.h"
#include "listener/TcpListenerSettings.h"
#include "prime/HostPort.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

class QCoreApplication;

// The server's command line, read and checked once at start-up. The constructors return only
// for an acceptable command line; otherwise they end the process, before anything is logged
// or created: a usage error prints its text to standard error and ends it with code 1, the
// help and version options print their text to standard output and end it with code 0, and
// a command line without any argument prints the help and ends it with code 1.
//
// Options may be written with one dash or two; a value follows as the next argument or after
// "=". The hidden word "--cloud" selects managed mode, which adds the control-server,
// idle-timeout and control-server-certificate options.
class CommandLineArgs
{
public:
    // What reading a command line ends in.
    enum class Outcome {
        // The command line is acceptable and its values are filled in.
        Accepted,
        // A help option: the text is the help; the process ends with 0.
        Help,
        // No argument at all: the text is the help; the process ends with 1.
        HelpWithoutArguments,
        // A version option: the text is the version line; the process ends with 0.
        Version,
        // An option the parser does not know or a missing value ("Sorbel Server: " and the
        // parser's text), or a combination or value that the checks refuse: the process ends
        // with 1.
        UsageError,
    };

    // Reads the application's arguments.
    explicit CommandLineArgs(const QCoreApplication &application);
    // Reads the given arguments; the first is the program as it was invoked.
    explicit CommandLineArgs(const QStringList &arguments);

    // Reads the given arguments like the constructors but ends nothing: the outcome, with
    // *args filled in when it is Accepted (and untouched otherwise) and *text holding what
    // the process prints for the other outcomes, without its line end.
    static Outcome read(const QStringList &arguments, CommandLineArgs *args, QString *text);
    // The exit code of an outcome that ends the process.
    static int exitCodeOf(Outcome outcome);

    bool m_isCloudMode = false;
    bool m_installService = false;
    bool m_uninstallService = false;
    bool m_startService = false;
    HostPort m_listenHostPort;
    // The addresses the listen host names, in the order they are tried: the address itself, or
    // those a host name resolves to.
    QList<QHostAddress> m_listenAddresses;
    QString m_storageDir;
    SslCertificateFiles m_sslCertificateFiles;
    bool m_createAdmin = false;
    bool m_changePassword = false;
    QString m_userName;
    QString m_password;
    HostPort m_controlServerHostPort;
    int m_idleTimeoutInSec = 0;
    // The certificate file that the control server is pinned to (managed mode); empty for none.
    QString m_controlServerCertificateFile;
    int m_webApiSessionTimeoutInSec = 1800;
    int m_mobileSessionTimeoutInSec = 604800;
    QString m_testDataFillerConfigFilePath;
    QString m_webRootDir;
    QString m_logDir;
    // The push-token service's origin ("https://host[:port]"); empty for none.
    QString m_pushTokenServiceOrigin;
    // The limits of the listener (in all and per peer address) and the thresholds of the login
    // throttle; each is at least 1.
    int m_maxUndecidedSockets = TcpListenerSettings::AutomaticMaxUndecidedSockets;
    int m_maxUndecidedSocketsPerAddress = TcpListenerSettings::DefaultMaxUndecidedSocketsPerAddress;
    int m_maxClassifiedSockets = TcpListenerSettings::DefaultMaxClassifiedSocketsWaiting;
    int m_maxFrameConnectionsWithoutSessionPerAddress
        = TcpListenerSettings::DefaultMaxFrameConnectionsWithoutSessionPerAddress;
    int m_maxLoginFailuresPerUserAndAddress = LoginThrottleSettings::DefaultMaxFailuresPerUserNameAndAddress;
    int m_maxLoginFailuresPerAddress = LoginThrottleSettings::DefaultMaxFailuresPerAddress;
    int m_loginFailureWindowInSec = int(LoginThrottleSettings::DefaultWindowMillis / 1000);
    int m_maxPendingLoginsPerAddress = LoginThrottleSettings::DefaultMaxPendingLoginsPerAddress;
    // The WebSocket event streams open at once of one user and of one peer address.
    int m_maxEventStreamsPerUser = HttpRequestProcessor::DefaultMaxEventStreamsPerUser;
    int m_maxEventStreamsPerAddress = HttpRequestProcessor::DefaultMaxEventStreamsPerAddress;

private:
    CommandLineArgs() = default;
    Outcome parse(QStringList arguments, QString *text);
    // Prints the text of an outcome that ends the process, and ends it.
    [[noreturn]] static void exitWith(Outcome outcome, const QString &text);
};
