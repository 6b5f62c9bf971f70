#pragma once

#include "SslCertificateFiles.h"
#include "prime/HostPort.h"

#include <QString>
#include <QStringList>

class QCoreApplication;

// The server's command line, read and checked once at start-up. The constructors return only
// for an acceptable command line: a usage error is logged and ends the process with code 1,
// the help and version options print their text and end it with code 0, and a command line
// without any argument prints the help and ends it with code 1.
//
// Options may be written with one dash or two; a value follows as the next argument or after
// "=". The hidden word "--cloud" selects managed mode, which adds the control-server and
// idle-timeout options.
class CommandLineArgs
{
public:
    // Reads the application's arguments.
    explicit CommandLineArgs(const QCoreApplication &application);
    // Reads the given arguments; the first is the program as it was invoked.
    explicit CommandLineArgs(const QStringList &arguments);

    // Reads the given arguments like the constructors, but a usage error found after the
    // options were recognised is returned instead of ending the process: false, with the
    // message as the log line gives it. Help, version, a command line without arguments and
    // an option the parser does not know still end the process.
    static bool read(const QStringList &arguments, CommandLineArgs *args, QString *usageError);

    bool m_isCloudMode = false;
    bool m_installService = false;
    bool m_uninstallService = false;
    bool m_startService = false;
    HostPort m_listenHostPort;
    QString m_storageDir;
    SslCertificateFiles m_sslCertificateFiles;
    bool m_createAdmin = false;
    bool m_changePassword = false;
    QString m_userName;
    QString m_password;
    HostPort m_controlServerHostPort;
    int m_idleTimeoutInSec = 0;
    int m_webApiSessionTimeoutInSec = 1800;
    int m_mobileSessionTimeoutInSec = 604800;
    QString m_testDataFillerConfigFilePath;
    QString m_webRootDir;
    QString m_logDir;

private:
    CommandLineArgs() = default;
    bool parse(QStringList arguments, QString *usageError);
    static void exitOnUsageError(const QString &usageError);
};
