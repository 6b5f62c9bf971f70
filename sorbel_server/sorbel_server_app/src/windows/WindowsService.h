#pragma once

#include "windows/SystemdNotifier.h"

#include <QMutex>
#include <QString>
#include <QStringList>

#include <vector>

class QCoreApplication;

// The server as a system service, managed through systemd: install (or update), start and
// uninstall its unit "SorbelServer.service", and, when the service manager starts the process
// with "--run-as-service", build and run the application while reporting the service state
// on the manager's notification socket (start pending, running, stop pending, stopped).
// SIGTERM, SIGINT and SIGHUP are the manager's stop request in a service run.
//
// The unit file is readable by every local user (and its command line is shown by the
// manager), so the values of the options that carry passwords never go into it: install
// writes them into a secrets file beside the unit, readable by its owner only, which the unit
// loads as its environment, and a service run appends them to its arguments from there.
//
// The unit folder (/etc/systemd/system) and the systemctl program can be replaced through
// the environment variables SORBEL_SYSTEMD_UNIT_DIR and SORBEL_SYSTEMCTL, or the setters.
class WindowsService
{
public:
    enum State : quint32 { Stopped = 1, StartPending = 2, StopPending = 3, Running = 4 };
    enum Control : quint32 { ControlStop = 1, ControlInterrogate = 4, ControlShutdown = 5 };

    static constexpr quint32 ownProcessServiceType = 16;
    static constexpr int stateWaitTimeoutMillis = 30000;
    static constexpr int statePollIntervalMillis = 250;
    static constexpr quint32 pendingWaitHintMillis = 30000;
    static constexpr quint32 serviceSpecificErrorCode = 1066;
    // Stop and shutdown.
    static constexpr quint32 runningControlsAccepted = 5;
    static constexpr quint32 noError = 0;
    static constexpr quint32 callNotImplementedError = 120;

    // The last reported status.
    struct Status
    {
        quint32 serviceType = 0;
        quint32 currentState = 0;
        quint32 controlsAccepted = 0;
        quint32 win32ExitCode = 0;
        quint32 serviceSpecificExitCode = 0;
        quint32 checkPoint = 0;
        quint32 waitHint = 0;
    };

    static WindowsService *instance();

    // Whether an argument after the first is exactly "--run-as-service".
    static bool isRunAsService(int argc, char **argv);

    // The service run: builds the application on this thread, runs its event loop and
    // returns the exit code once the service has stopped. Without a notification socket the
    // process was not started by the service manager: logged, and 1.
    int run(int argc, char **argv);

    // The management operations; on failure the text says why (when errorText is given).
    bool install(QString *errorText = nullptr);
    bool uninstall(QString *errorText = nullptr);
    bool start(QString *errorText = nullptr);
    bool stop(QString *errorText = nullptr);
    bool waitForState(State state, int timeoutMillis, QString *errorText = nullptr);

    // Reports a status; false without a notification socket or when it cannot be sent.
    bool setStatus(quint32 state, quint32 win32ExitCode, quint32 waitHint, quint32 serviceSpecificExitCode);
    // A request of the service manager; answers 0 or 120 for an unknown control.
    quint32 controlHandler(quint32 control);
    Status status() const;

    // The program, "--run-as-service" and the current arguments without the service
    // management options and without the secret options and their values, each quoted for a
    // unit file.
    QString buildServiceCommandLine() const;
    static QString buildServiceCommandLine(const QString &program, const QStringList &arguments);

    // The options whose values are passwords.
    static const QStringList &secretOptionNames();
    // The variable of the secrets file that carries an option's value, Base64-encoded.
    static QString secretVariableName(const QString &optionName);
    // The arguments without the secret options (with one dash or two, the value after "=" or
    // as the next argument); their values by option name go to *secrets, the last one of an
    // option winning. Arguments after "--" are not options and stay.
    static QStringList withoutSecretArguments(
        const QStringList &arguments, QList<QPair<QString, QString>> *secrets);
    // The arguments of a service run: the given ones, followed by each secret option whose
    // variable the unit put into the environment, with its value. The variables are removed
    // from the environment, so that no child process inherits them.
    static QStringList withSecretArgumentsFromEnvironment(const QStringList &arguments);
    static QByteArray secretsFileContents(const QList<QPair<QString, QString>> &secrets);
    // Quotes one word of a unit file's command line so that the service manager reads it
    // back unchanged: double quotation marks around words with white space, quotation marks
    // or backslashes, backslash escapes inside, and "%" and "$" doubled everywhere.
    static QString quoteArgument(const QString &argument);

    QString serviceName() const { return m_serviceName; }
    QString unitName() const;
    QString unitFilePath() const;
    // The secrets file beside the unit file: mode 0600, loaded by the unit when it exists.
    QString secretsFilePath() const;
    // environmentFile: the secrets file to load, or empty for none.
    QString unitFileContents(
        const QString &commandLine, const QString &workingDirectory, const QString &environmentFile) const;

    QString unitDir() const;
    void setUnitDir(const QString &unitDir);
    QString systemctlProgram() const;
    void setSystemctlProgram(const QString &program);

    WindowsService(const WindowsService &) = delete;
    WindowsService &operator=(const WindowsService &) = delete;

private:
    WindowsService();

    void serviceMain();
    void runControlThread(int wakeDescriptor);
    bool reportStatusLocked(const Status &status);
    bool queryState(quint32 *state, QString *errorText);
    bool runSystemctl(const QStringList &arguments, QString *output, QString *errorText) const;

    QString m_serviceName;
    Status m_serviceStatus;
    int m_argc = 0;
    char **m_argv = nullptr;
    int m_exitCode = 0;
    // The arguments the application of a service run is built with (the process's own and
    // the secrets of the unit); they live as long as the application.
    std::vector<QByteArray> m_argumentBytes;
    std::vector<char *> m_argumentPointers;

    // Serialises the status record and the hand-over to the application between the
    // service thread and the control thread.
    mutable QMutex m_mutex;
    SystemdNotifier m_notifier;
    QCoreApplication *m_application = nullptr;
    bool m_stopRequested = false;

    QString m_unitDir;
    QString m_systemctlProgram;
};
