/*
 * Manages the server as a systemd unit and also runs it as one. The management side writes the
 * unit file and a secrets file, drives systemctl and polls the unit's state. In the started
 * process, run puts the passwords from the environment back into the arguments and starts a
 * control thread that turns termination signals into stop controls, while serviceMain builds the
 * application, reports its states over the notification socket and runs the event loop. One mutex
 * guards what both threads share: the status, the notifier, the application pointer and the stop
 * flag.
 */
#include "windows/WindowsService.h"

#include "SorbelServerApp.h"
#include "exceptions/SystemErrorUtil.h"
#include "windows/TerminationSignalPipe.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString runAsServiceArgument = QStringLiteral("--run-as-service");
const QString defaultUnitDir = QStringLiteral("/etc/systemd/system");
const QString defaultSystemctlProgram = QStringLiteral("systemctl");
const char unitDirVariable[] = "SORBEL_SYSTEMD_UNIT_DIR";
const char systemctlVariable[] = "SORBEL_SYSTEMCTL";

const QString displayName = QStringLiteral("Sorbel Server");
const QString description = QStringLiteral("Sorbel Server Windows Service");

const int systemctlTimeoutMillis = 30000;

// The texts of the service manager's errors that have no errno value.
const QString serviceDoesNotExistText
    = QStringLiteral("The specified service does not exist as an installed service.");
const QString noServiceControllerText
    = QStringLiteral("The service process could not connect to the service controller.");

// Picks out the words that steer the service itself. Left in the unit's command line,
// "--install-service" would reach the service process at each start, and "--run-as-service" would
// stand there twice.
bool isServiceManagementArgument(const QString &argument)
{
    static const QStringList names = {QStringLiteral("install-service"), QStringLiteral("start-service"),
        QStringLiteral("uninstall-service"), QStringLiteral("run-as-service")};
    // The command line reads a single leading dash like two.
    for (const QString &name : names) {
        if (argument == QStringLiteral("--") + name || argument == QStringLiteral("-") + name)
            return true;
    }
    return false;
}

// What a unit file's value needs so that "%" specifiers are not expanded.
QString escapeSpecifiers(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return result;
}

const QString secretVariablePrefix = QStringLiteral("SORBEL_SECRET_");

// Writes a file of the service through a temporary file that is renamed over the target, with
// its mode set before any content goes in, whatever the umask says.
bool writeServiceFile(const QString &path, const QByteArray &contents, mode_t mode, QString *errorText)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *errorText = file.errorString();
        return false;
    }
    // fchmod ignores the umask: under 077, a requested 0644 still ends as 0644. The error text is
    // taken from errno before cancelWriting can change it.
    if (::fchmod(file.handle(), mode) != 0) {
        *errorText = SystemErrorUtil::toText(errno);
        file.cancelWriting();
        return false;
    }
    // commit is reached only after a full write. Without it QSaveFile drops the temporary file, so
    // the earlier target stays as it was.
    if (file.write(contents) != contents.size() || !file.commit()) {
        *errorText = file.errorString();
        return false;
    }
    return true;
}

// Maps systemd's ActiveState word to a service state. Words not listed, such as "inactive" and
// "failed", count as Stopped, so stop has nothing to do for a unit that failed.
WindowsService::State stateOfActiveState(const QString &activeState)
{
    if (activeState == QLatin1String("active") || activeState == QLatin1String("reloading")
        || activeState == QLatin1String("refreshing"))
        return WindowsService::Running;
    if (activeState == QLatin1String("activating"))
        return WindowsService::StartPending;
    if (activeState == QLatin1String("deactivating"))
        return WindowsService::StopPending;
    return WindowsService::Stopped;
}

} // namespace

WindowsService::WindowsService()
    : m_serviceName(QStringLiteral("SorbelServer"))
    , m_unitDir(qEnvironmentVariableIsEmpty(unitDirVariable) ? defaultUnitDir
                                                             : qEnvironmentVariable(unitDirVariable))
    , m_systemctlProgram(qEnvironmentVariableIsEmpty(systemctlVariable)
              ? defaultSystemctlProgram
              : qEnvironmentVariable(systemctlVariable))
{ }

WindowsService *WindowsService::instance()
{
    static WindowsService service;
    return &service;
}

bool WindowsService::isRunAsService(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == runAsServiceArgument)
            return true;
    }
    return false;
}

QString WindowsService::unitName() const
{
    return m_serviceName + QStringLiteral(".service");
}

QString WindowsService::unitFilePath() const
{
    return QDir(m_unitDir).filePath(unitName());
}

QString WindowsService::secretsFilePath() const
{
    return QDir(m_unitDir).filePath(m_serviceName + QStringLiteral(".env"));
}

QString WindowsService::unitDir() const
{
    return m_unitDir;
}

void WindowsService::setUnitDir(const QString &unitDir)
{
    m_unitDir = unitDir;
}

QString WindowsService::systemctlProgram() const
{
    return m_systemctlProgram;
}

void WindowsService::setSystemctlProgram(const QString &program)
{
    m_systemctlProgram = program;
}

// Escapes one argument for systemd's ExecStart syntax, in which "%" starts a specifier and "$" a
// variable. Example: the argument 50% off becomes "50%% off" with the quotes, while a$b becomes
// a$$b without them.
QString WindowsService::quoteArgument(const QString &argument)
{
    if (argument.isEmpty())
        return QStringLiteral("\"\"");

    // A bare semicolon separates commands in ExecStart, so it is quoted to stay an argument.
    bool needsQuotes = argument == QLatin1String(";");
    for (const QChar c : argument) {
        if (c.isSpace() || c == u'"' || c == u'\'' || c == u'\\' || c.category() == QChar::Other_Control) {
            needsQuotes = true;
            break;
        }
    }

    QString result;
    result.reserve(argument.size() + 2);
    if (needsQuotes)
        result += QLatin1Char('"');
    for (const QChar c : argument) {
        switch (c.unicode()) {
        case u'%':
            result += QStringLiteral("%%");
            break;
        case u'$':
            result += QStringLiteral("$$");
            break;
        case u'\\':
            result += QStringLiteral("\\\\");
            break;
        case u'"':
            result += QStringLiteral("\\\"");
            break;
        case u'\n':
            result += QStringLiteral("\\n");
            break;
        case u'\r':
            result += QStringLiteral("\\r");
            break;
        case u'\t':
            result += QStringLiteral("\\t");
            break;
        default:
            result += c;
        }
    }
    if (needsQuotes)
        result += QLatin1Char('"');
    return result;
}

// The options whose values stay out of the unit file, which install writes with mode 0644. They go
// to the secrets file, and the service process appends them again in this order.
const QStringList &WindowsService::secretOptionNames()
{
    static const QStringList names = {QStringLiteral("ssl-private-key-password"), QStringLiteral("password")};
    return names;
}

// The writer and the reader of the secrets file share this mapping, so a change to it would keep
// installed services from finding their passwords. Example: "ssl-private-key-password" gives
// SORBEL_SECRET_SSL_PRIVATE_KEY_PASSWORD.
QString WindowsService::secretVariableName(const QString &optionName)
{
    QString name = optionName.toUpper();
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    return secretVariablePrefix + name;
}

// Splits the password options off a command line and returns the rest in order. Example: --port 5
// -password a --password=b keeps --port 5 and puts the pair password, b into secrets, which must
// not be null.
QStringList WindowsService::withoutSecretArguments(
    const QStringList &arguments, QList<QPair<QString, QString>> *secrets)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--")) {
            kept += arguments.mid(i);
            break;
        }
        // The command line reads a single leading dash like two.
        QString word;
        if (argument.startsWith(QLatin1String("--")))
            word = argument.mid(2);
        else if (argument.startsWith(QLatin1Char('-')))
            word = argument.mid(1);
        const qsizetype equalsAt = word.indexOf(QLatin1Char('='));
        const QString name = equalsAt < 0 ? word : word.left(equalsAt);
        if (word.isEmpty() || !secretOptionNames().contains(name)) {
            kept.append(argument);
            continue;
        }
        // The value follows "=" or is the next argument, which ++i consumes so that it is not kept
        // as an argument of its own. An option at the very end gets an empty value.
        QString value;
        if (equalsAt >= 0)
            value = word.mid(equalsAt + 1);
        else if (i + 1 < arguments.size())
            value = arguments.at(++i);
        // The last occurrence wins, and each option has at most one entry, so the secrets file
        // gets one line per variable.
        secrets->removeIf([&name](const QPair<QString, QString> &secret) { return secret.first == name; });
        secrets->append({name, value});
    }
    return kept;
}

// Reverses the move of the passwords into the secrets file: each variable that is set is decoded
// and appended as an option and its value. Without such variables the arguments come back
// unchanged.
QStringList WindowsService::withSecretArgumentsFromEnvironment(const QStringList &arguments)
{
    QStringList result = arguments;
    for (const QString &name : secretOptionNames()) {
        const QByteArray variable = secretVariableName(name).toLatin1();
        if (!qEnvironmentVariableIsSet(variable.constData()))
            continue;
        const QByteArray encoded = qgetenv(variable.constData());
        // Removed before decoding, so the value leaves the environment even when it is malformed,
        // and processes started later do not inherit it.
        qunsetenv(variable.constData());
        const QByteArray::FromBase64Result decoded
            = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            qCritical().noquote() << QStringLiteral("The value of ") + QString::fromLatin1(variable)
                    + QStringLiteral(" in the service's secrets file is not Base64; the option is left out.");
            continue;
        }
        result << QStringLiteral("--") + name << QString::fromUtf8(*decoded);
    }
    return result;
}

// Base64 keeps quotes, spaces and line breaks in a password away from the environment file's own
// syntax. The password abc is written as SORBEL_SECRET_PASSWORD=YWJj.
QByteArray WindowsService::secretsFileContents(const QList<QPair<QString, QString>> &secrets)
{
    QByteArray text = "# The passwords of the Sorbel Server service, loaded by its unit. Each value is\n"
                      "# the option's value, UTF-8 and Base64-encoded. Readable by its owner only.\n";
    for (const auto &[name, value] : secrets)
        text += secretVariableName(name).toLatin1() + '=' + value.toUtf8().toBase64() + '\n';
    return text;
}

// Joins the quoted program, the service switch and the remaining arguments into the ExecStart
// value. For /opt/s with --install-service --port 5 --password a the result is /opt/s
// --run-as-service --port 5.
QString WindowsService::buildServiceCommandLine(const QString &program, const QStringList &arguments)
{
    QStringList items
        = {quoteArgument(QDir::toNativeSeparators(program)), quoteArgument(runAsServiceArgument)};
    QList<QPair<QString, QString>> secrets;
    for (const QString &argument : withoutSecretArguments(arguments, &secrets)) {
        if (!isServiceManagementArgument(argument))
            items.append(quoteArgument(argument));
    }
    return items.join(QLatin1Char(' '));
}

// Takes the arguments of the running process, so the options given along with the install command
// become those of the service. It needs an existing QCoreApplication.
QString WindowsService::buildServiceCommandLine() const
{
    return buildServiceCommandLine(
        QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
}

// Builds the unit text; an empty environmentFile or workingDirectory leaves its line out.
// commandLine must already be escaped, as buildServiceCommandLine does it, because escaping it
// again would turn "%%" into "%%%%".
QString WindowsService::unitFileContents(
    const QString &commandLine, const QString &workingDirectory, const QString &environmentFile) const
{
    QString text;
    text += QStringLiteral("# ") + displayName + QLatin1Char('\n');
    text += QStringLiteral("[Unit]\n");
    text += QStringLiteral("Description=") + escapeSpecifiers(description) + QLatin1Char('\n');
    text += QStringLiteral("Wants=network-online.target\n");
    text += QStringLiteral("After=network-online.target\n");
    text += QLatin1Char('\n');
    text += QStringLiteral("[Service]\n");
    // With Type=notify systemd treats the unit as started once READY=1 arrives, which
    // reportStatusLocked sends for Running. NotifyAccess=main accepts it from the main process
    // only.
    text += QStringLiteral("Type=notify\n");
    text += QStringLiteral("NotifyAccess=main\n");
    if (!environmentFile.isEmpty())
        text += QStringLiteral("EnvironmentFile=") + escapeSpecifiers(environmentFile) + QLatin1Char('\n');
    text += QStringLiteral("ExecStart=") + commandLine + QLatin1Char('\n');
    if (!workingDirectory.isEmpty())
        text += QStringLiteral("WorkingDirectory=") + escapeSpecifiers(workingDirectory) + QLatin1Char('\n');
    text += QStringLiteral("TimeoutStartSec=%1\n").arg(pendingWaitHintMillis / 1000);
    text += QStringLiteral("TimeoutStopSec=%1\n").arg(pendingWaitHintMillis / 1000);
    text += QLatin1Char('\n');
    text += QStringLiteral("[Install]\n");
    text += QStringLiteral("WantedBy=multi-user.target\n");
    return text;
}

// Runs systemctl to its end and hands back its trimmed output. output may be null, but errorText
// is written on each failure and must not be. The timeout applies to the launch and to the run
// separately, so one call can block for about twice that time.
bool WindowsService::runSystemctl(const QStringList &arguments, QString *output, QString *errorText) const
{
    QProcess process;
    process.setProgram(m_systemctlProgram);
    process.setArguments(arguments);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(systemctlTimeoutMillis)) {
        *errorText = process.errorString();
        return false;
    }
    if (!process.waitForFinished(systemctlTimeoutMillis)) {
        process.kill();
        process.waitForFinished();
        *errorText = QStringLiteral("The service manager did not answer in time.");
        return false;
    }
    const QString standardOutput = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString standardError = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        *errorText = !standardError.isEmpty() ? standardError
                                              : QStringLiteral("%1 %2 ended with code %3.")
                                                    .arg(m_systemctlProgram, arguments.join(QLatin1Char(' ')))
                                                    .arg(process.exitCode());
        return false;
    }
    if (output)
        *output = standardOutput;
    return true;
}

// Asks systemctl for the single word of ActiveState. state is written only on success. errorText
// may be null, which is why the error first goes into a local string that runSystemctl can write
// to.
bool WindowsService::queryState(quint32 *state, QString *errorText)
{
    QString activeState;
    QString error;
    if (!runSystemctl({QStringLiteral("show"), QStringLiteral("--property=ActiveState"),
                          QStringLiteral("--value"), unitName()},
            &activeState, &error)) {
        if (errorText)
            *errorText = QStringLiteral("Failed to query Windows service status. ") + error;
        return false;
    }
    *state = stateOfActiveState(activeState);
    return true;
}

// Creates or updates the service: checks the directory, writes the secrets and then the unit, and
// has systemd reload and enable it, without starting it. A repeated install rewrites the files, so
// it also serves to change the service's options.
bool WindowsService::install(QString *errorText)
{
    QString error;
    const QFileInfo unitDirInfo(m_unitDir);
    if (!unitDirInfo.isDir()) {
        if (errorText)
            *errorText = QStringLiteral("Failed to open Service Control Manager. ")
                + SystemErrorUtil::toText(ENOENT);
        return false;
    }

    const QString unitFile = unitFilePath();
    const QFileInfo unitFileInfo(unitFile);
    const bool exists = unitFileInfo.exists();
    if (exists && !unitFileInfo.isFile()) {
        if (errorText)
            *errorText = QStringLiteral("Failed to open existing Windows service. ")
                + SystemErrorUtil::toText(EISDIR);
        return false;
    }
    const QString failurePrefix = exists ? QStringLiteral("Failed to update Windows service configuration. ")
                                         : QStringLiteral("Failed to create Windows service. ");

    // The secrets first, so that a unit that names the secrets file never exists without it.
    QList<QPair<QString, QString>> secrets;
    withoutSecretArguments(QCoreApplication::arguments().mid(1), &secrets);
    const QString secretsFile = secretsFilePath();
    // An install without passwords removes the secrets file of an earlier install, so old
    // passwords do not stay behind.
    if (!secrets.isEmpty()) {
        if (!writeServiceFile(secretsFile, secretsFileContents(secrets), 0600, &error)) {
            if (errorText)
                *errorText = failurePrefix + error;
            return false;
        }
    } else if (QFileInfo::exists(secretsFile) && !QFile::remove(secretsFile)) {
        if (errorText)
            *errorText = failurePrefix + QStringLiteral("Cannot remove ") + secretsFile;
        return false;
    }

    // The current directory becomes the working directory, so relative paths among the options
    // resolve as they do now. The secrets path is made absolute because EnvironmentFile requires
    // that, while m_unitDir may be relative.
    const QByteArray contents = unitFileContents(buildServiceCommandLine(), QDir::currentPath(),
        secrets.isEmpty() ? QString() : QFileInfo(secretsFile).absoluteFilePath())
                                    .toUtf8();
    if (!writeServiceFile(unitFile, contents, 0644, &error)) {
        if (errorText)
            *errorText = failurePrefix + error;
        return false;
    }

    // daemon-reload makes systemd read the new file before enable links it to the boot target. The
    // files written above stay in place if either command fails.
    if (!runSystemctl({QStringLiteral("daemon-reload")}, nullptr, &error)
        || !runSystemctl({QStringLiteral("enable"), unitName()}, nullptr, &error)) {
        if (errorText)
            *errorText = failurePrefix + error;
        return false;
    }
    return true;
}

// Stops, disables and deletes the service, in that order: systemctl disable needs the unit file,
// so the file goes only afterwards. The last reload makes systemd drop the definition it had
// loaded. A missing unit file counts as success.
bool WindowsService::uninstall(QString *errorText)
{
    QString error;
    if (!QFileInfo(m_unitDir).isDir()) {
        if (errorText)
            *errorText = QStringLiteral("Failed to open Service Control Manager. ")
                + SystemErrorUtil::toText(ENOENT);
        return false;
    }
    const QString unitFile = unitFilePath();
    const QFileInfo unitFileInfo(unitFile);
    if (!unitFileInfo.exists())
        return true;
    if (!unitFileInfo.isFile()) {
        if (errorText)
            *errorText = QStringLiteral("Failed to open Windows service for removal. ")
                + SystemErrorUtil::toText(EISDIR);
        return false;
    }

    if (!stop(errorText))
        return false;

    if (!runSystemctl({QStringLiteral("disable"), unitName()}, nullptr, &error)) {
        if (errorText)
            *errorText = QStringLiteral("Failed to delete Windows service. ") + error;
        return false;
    }
    for (const QString &path : {unitFile, secretsFilePath()}) {
        QFile file(path);
        if (file.exists() && !file.remove()) {
            if (errorText)
                *errorText = QStringLiteral("Failed to delete Windows service. ") + file.errorString();
            return false;
        }
    }
    if (!runSystemctl({QStringLiteral("daemon-reload")}, nullptr, &error)) {
        if (errorText)
            *errorText = QStringLiteral("Failed to delete Windows service. ") + error;
        return false;
    }
    return true;
}

// Returns true once the unit is Stopped and false after an error or a timeout. A unit that is
// stopped already gets no command.
bool WindowsService::stop(QString *errorText)
{
    quint32 state = Stopped;
    if (!queryState(&state, errorText))
        return false;
    if (state == Stopped)
        return true;
    QString error;
    // --no-block only queues the job, so the systemctl timeout does not limit a slow shutdown;
    // waitForState does the waiting.
    if (!runSystemctl({QStringLiteral("stop"), QStringLiteral("--no-block"), unitName()}, nullptr, &error)) {
        if (errorText)
            *errorText = QStringLiteral("Failed to stop Windows service. ") + error;
        return false;
    }
    return waitForState(Stopped, stateWaitTimeoutMillis, errorText);
}

bool WindowsService::start(QString *errorText)
{
    if (!QFileInfo(m_unitDir).isDir()) {
        if (errorText)
            *errorText = QStringLiteral("Failed to open Service Control Manager. ")
                + SystemErrorUtil::toText(ENOENT);
        return false;
    }
    if (!QFileInfo(unitFilePath()).isFile()) {
        if (errorText)
            *errorText
                = QStringLiteral("Failed to open Windows service for startup. ") + serviceDoesNotExistText;
        return false;
    }
    quint32 state = Stopped;
    // A failed query is not fatal: the start command is then tried anyway and reports its own
    // error.
    if (queryState(&state, nullptr) && state == Running)
        return true;
    QString error;
    if (!runSystemctl({QStringLiteral("start"), QStringLiteral("--no-block"), unitName()}, nullptr, &error)) {
        if (errorText)
            *errorText = QStringLiteral("Failed to start Windows service. ") + error;
        return false;
    }
    return waitForState(Running, stateWaitTimeoutMillis, errorText);
}

// Polls until the unit reaches the wanted state; a failed query ends the wait at once. The time is
// checked before each query, so a timeout of 0 fails without asking systemd.
bool WindowsService::waitForState(State state, int timeoutMillis, QString *errorText)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (timer.elapsed() >= timeoutMillis) {
            if (errorText)
                *errorText = QStringLiteral("Timed out waiting for Windows service state change.");
            return false;
        }
        quint32 current = Stopped;
        if (!queryState(&current, errorText))
            return false;
        if (current == state)
            return true;
        QThread::msleep(statePollIntervalMillis);
    }
}

WindowsService::Status WindowsService::status() const
{
    QMutexLocker locker(&m_mutex);
    return m_serviceStatus;
}

// Stores the status and sends it to systemd. The caller must hold m_mutex, which keeps the
// datagrams in the order of the stored states. With the notifier closed the status is still
// stored, but the result is false.
bool WindowsService::reportStatusLocked(const Status &status)
{
    m_serviceStatus = status;
    if (!m_notifier.isOpen())
        return false;
    QByteArray state;
    switch (status.currentState) {
    case StartPending:
        state = "STATUS=Starting";
        break;
    case Running:
        state = "READY=1\nSTATUS=Running";
        break;
    case StopPending:
        state = "STOPPING=1\nSTATUS=Stopping";
        break;
    case Stopped:
        state = "STATUS=Stopped\nEXIT_STATUS=" + QByteArray::number(status.serviceSpecificExitCode);
        break;
    default:
        state = "STATUS=State " + QByteArray::number(status.currentState);
    }
    // systemd expects microseconds: a hint of 5000 ms becomes EXTEND_TIMEOUT_USEC=5000000. The
    // product is 64-bit because a 32-bit one would overflow above 4294967 ms.
    if (status.waitHint > 0 && (status.currentState == StartPending || status.currentState == StopPending))
        state += "\nEXTEND_TIMEOUT_USEC=" + QByteArray::number(quint64(status.waitHint) * 1000);
    return m_notifier.send(state);
}

// Builds a whole status from the values given and reports it. Unlike reportStatusLocked it leaves
// the stored status alone when the notifier is closed. It locks the mutex itself, so code that
// already holds it calls reportStatusLocked instead.
bool WindowsService::setStatus(
    quint32 state, quint32 win32ExitCode, quint32 waitHint, quint32 serviceSpecificExitCode)
{
    QMutexLocker locker(&m_mutex);
    if (!m_notifier.isOpen())
        return false;
    Status status;
    status.serviceType = ownProcessServiceType;
    status.currentState = state;
    status.waitHint = waitHint;
    status.controlsAccepted = state == Running ? runningControlsAccepted : 0;
    status.serviceSpecificExitCode = serviceSpecificExitCode;
    // A specific exit code overrides win32ExitCode: 3 gives serviceSpecificErrorCode together with
    // 3, while 0 leaves win32ExitCode as passed.
    status.win32ExitCode = serviceSpecificExitCode != 0 ? serviceSpecificErrorCode : win32ExitCode;
    // Counts up while a change is pending and returns to 0 in a settled state: after 1 at
    // StartPending, Running gives 0 and a following StopPending 1.
    status.checkPoint = (state == Running || state == Stopped) ? 0 : m_serviceStatus.checkPoint + 1;
    return reportStatusLocked(status);
}

// Carries out one control and returns its result code. Termination signals bring it here on the
// control thread, so it uses the shared fields under the mutex and leaves the quitting to the
// application's own thread.
quint32 WindowsService::controlHandler(quint32 control)
{
    switch (control) {
    case ControlStop:
    case ControlShutdown: {
        QMutexLocker locker(&m_mutex);
        if (m_notifier.isOpen()) {
            Status status = m_serviceStatus;
            status.serviceType = ownProcessServiceType;
            status.currentState = StopPending;
            status.controlsAccepted = 0;
            status.win32ExitCode = 0;
            status.serviceSpecificExitCode = 0;
            status.checkPoint = m_serviceStatus.checkPoint + 1;
            status.waitHint = pendingWaitHintMillis;
            reportStatusLocked(status);
        }
        // The mutex is still held, so serviceMain cannot detach and destroy the application
        // between this test and the call. Without an application the stop is noted in the flag,
        // which serviceMain reads once it has built one.
        if (m_application)
            QMetaObject::invokeMethod(
                m_application, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        else
            m_stopRequested = true;
        return noError;
    }
    case ControlInterrogate: {
        // status() has released the mutex again before setStatus takes it.
        const Status current = status();
        setStatus(current.currentState, 0, 0, current.serviceSpecificExitCode);
        return noError;
    }
    default:
        return callNotImplementedError;
    }
}

// Waits on two pipes until the wake descriptor becomes readable. run has already checked that the
// signal pipe exists, so instance() does not return null here.
void WindowsService::runControlThread(int wakeDescriptor)
{
    TerminationSignalPipe *signalPipe = TerminationSignalPipe::instance();
    pollfd descriptors[2] = {{wakeDescriptor, POLLIN, 0}, {signalPipe->readDescriptor(), POLLIN, 0}};
    for (;;) {
        descriptors[0].revents = 0;
        descriptors[1].revents = 0;
        // No timeout: the thread sleeps until a pipe has something. Signal handlers interrupt poll
        // even with SA_RESTART, hence the retry on EINTR.
        if (::poll(descriptors, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (descriptors[0].revents != 0)
            return;
        if (descriptors[1].revents != 0) {
            bool stopRequested = false;
            // Drains the pipe, so signals that arrived together lead to one stop. Left unread,
            // they would make poll return again at once.
            while (signalPipe->takeSignal() != 0)
                stopRequested = true;
            if (stopRequested)
                controlHandler(ControlStop);
        }
    }
}

// Runs the service in the calling thread and returns its exit code. It resets the fields of an
// earlier run, rebuilds the arguments and starts the control thread before serviceMain does the
// work.
int WindowsService::run(int argc, char **argv)
{
    {
        QMutexLocker locker(&m_mutex);
        m_serviceStatus = Status();
        m_application = nullptr;
        m_stopRequested = false;
    }
    // The application sees the process's arguments and the passwords that the unit put
    // into the environment.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    arguments = withSecretArgumentsFromEnvironment(arguments);
    m_argumentBytes.clear();
    m_argumentPointers.clear();
    for (const QString &argument : std::as_const(arguments))
        m_argumentBytes.push_back(argument.toLocal8Bit());
    // Pointers are taken only after the last push_back, when the byte arrays no longer move. Both
    // lists are members, so they outlive the application built from them.
    for (QByteArray &bytes : m_argumentBytes)
        m_argumentPointers.push_back(bytes.data());
    m_argumentPointers.push_back(nullptr);
    m_argc = int(m_argumentBytes.size());
    m_argv = m_argumentPointers.data();
    m_exitCode = 0;
    m_serviceName = QStringLiteral("SorbelServer");

    if (!SystemdNotifier::isAvailable() || !TerminationSignalPipe::instance()) {
        SorbelServerApp::setIdentityAndLogger();
        qCritical().noquote() << QStringLiteral("Failed to start Windows service dispatcher. ")
                + noServiceControllerText;
        return 1;
    }

    // The control thread plays the service manager's dispatcher: it turns the stop signals
    // into stop controls while this thread runs the service.
    int wakePipe[2] = {-1, -1};
    if (::pipe2(wakePipe, O_CLOEXEC) != 0) {
        qCritical().noquote() << QStringLiteral("Failed to start Windows service dispatcher. ")
                + SystemErrorUtil::toText(errno);
        return 1;
    }
    std::thread controlThread([this, wakeDescriptor = wakePipe[0]] { runControlThread(wakeDescriptor); });
    // Ends the control thread on leaving run. Declared after controlThread, it is destroyed first;
    // a std::thread destroyed while still joinable would terminate the process. The pipe is closed
    // after the join, as the thread polls it until then.
    struct ControlThreadStopper
    {
        std::thread &thread;
        int wakePipe[2];
        ~ControlThreadStopper()
        {
            const char byte = 0;
            [[maybe_unused]] const ssize_t written = ::write(wakePipe[1], &byte, 1);
            thread.join();
            ::close(wakePipe[0]);
            ::close(wakePipe[1]);
        }
    } stopper {controlThread, {wakePipe[0], wakePipe[1]}};

    serviceMain();
    return m_exitCode;
}

void WindowsService::serviceMain()
{
    {
        QMutexLocker locker(&m_mutex);
        QString error;
        if (!m_notifier.open(&error)) {
            qCritical().noquote() << QStringLiteral("Failed to register the service control handler. ")
                    + error;
            m_exitCode = 1;
            return;
        }
        Status status;
        status.serviceType = ownProcessServiceType;
        status.currentState = StartPending;
        status.checkPoint = 1;
        status.waitHint = pendingWaitHintMillis;
        reportStatusLocked(status);
    }

    // Built without holding the mutex, so the control thread can note a stop in the meantime.
    auto application = std::make_unique<SorbelServerApp>(m_argc, m_argv);
    bool stopRequested = false;
    {
        // Setting the pointer and reading the flag under one lock loses no stop: an earlier one is
        // in the flag, a later one finds the application.
        QMutexLocker locker(&m_mutex);
        m_application = application.get();
        stopRequested = m_stopRequested;
    }
    const auto detachApplication = [this] {
        QMutexLocker locker(&m_mutex);
        m_application = nullptr;
    };

    if (application->exitCode() != 0) {
        m_exitCode = application->exitCode();
        // The pointer is cleared before the object is destroyed, so controlHandler cannot post to
        // an application that is gone.
        detachApplication();
        setStatus(Stopped, serviceSpecificErrorCode, 0, quint32(m_exitCode));
        application.reset();
        return;
    }

    // Sends READY=1, which completes the unit's start for systemd. The quit below is queued
    // because quit() has no effect before the event loop runs.
    setStatus(Running, 0, 0, 0);
    // A stop that came while the application was being built.
    if (stopRequested)
        QMetaObject::invokeMethod(
            application.get(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    const int result = SorbelServerApp::execGuarded();
    m_exitCode = result;
    detachApplication();
    // A result of 0 leaves both codes at 0, while 3 gives serviceSpecificErrorCode with 3, sent as
    // EXIT_STATUS=3.
    setStatus(Stopped, result != 0 ? serviceSpecificErrorCode : 0, 0, quint32(result));
    application.reset();
}
