/*
 * Launches a program as a child process, gathers its output and reports how it ended. The
 * constructor prepares the environment, start applies the umask and the change of user, and the
 * wait methods then drive the process by polling. Waits and readers fetch output through collect
 * into one buffer per stream, which the searches read from the beginning. Environment, umask and
 * user must be set before start. Taking a stream empties its buffer, so later searches no longer
 * find that text.
 */
#include "ServerProcess.h"
#include "test_support/TemporaryFolder.h"
#include "test_support/TestTlsCertificate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

ServerProcess::ServerProcess(const QString &workingFolder)
    : ServerProcess(workingFolder, programPath())
{ }

ServerProcess::ServerProcess(const QString &workingFolder, const QString &program)
    : m_process(std::make_unique<QProcess>())
    , m_environment(QProcessEnvironment::systemEnvironment())
    , m_workingFolder(workingFolder)
    , m_program(program)
{
    const QString home = QDir(workingFolder).filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    m_environment.insert(QStringLiteral("HOME"), home);
    m_environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    // This variable names systemd's notification socket; inherited, it would let the child report
    // to the service manager of the test run itself.
    m_environment.remove(QStringLiteral("NOTIFY_SOCKET"));
    // A service command of a test must never reach the real service manager.
    m_environment.insert(
        QStringLiteral("SORBEL_SYSTEMD_UNIT_DIR"), QDir(workingFolder).filePath(QStringLiteral("no-units")));
    m_environment.insert(QStringLiteral("SORBEL_SYSTEMCTL"), QStringLiteral("/bin/false"));
}

ServerProcess::~ServerProcess()
{
    // A test that fails midway may leave the program running; it is killed here and given five
    // seconds to go.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

QString ServerProcess::programPath()
{
    return QStringLiteral(SORBEL_SERVER_PROGRAM);
}

QString ServerProcess::eventProbeProgramPath()
{
    return QStringLiteral(SORBEL_EVENT_PROBE_PROGRAM);
}

QStringList ServerProcess::certificateArguments(const test_support::TemporaryFolder &folder)
{
    return {QStringLiteral("--ssl-certificate"),
        folder.writeFile(QStringLiteral("tls/cert.pem"), test_support::TestCertificatePem),
        QStringLiteral("--ssl-private-key"),
        folder.writeFile(QStringLiteral("tls/key.pem"), test_support::TestPrivateKeyPem)};
}

bool ServerProcess::dropsPrivileges()
{
    return ::geteuid() == 0;
}

// Walks upwards and stops after the working folder: for /t/w/a/b with working folder /t/w it opens
// b, a and w. Folders above, here /t, keep their modes and must already let others through.
void ServerProcess::openPathForOthers(const QString &folder, const QString &workingFolder)
{
    const QString top = QDir(workingFolder).absolutePath();
    QString path = QDir(folder).absolutePath();
    for (;;) {
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOther | QFile::ReadOther);
        if (path == top || !path.startsWith(top))
            break;
        path = QFileInfo(path).absolutePath();
    }
}

QString ServerProcess::programForOthers() const
{
    const QString folder = QDir(m_workingFolder).filePath(QStringLiteral("program"));
    const QString path = QDir(folder).filePath(QFileInfo(m_program).fileName());
    // A second start reuses the program file made by the first.
    if (QFileInfo::exists(path))
        return path;
    if (!QDir().mkpath(folder))
        return {};
    // A hard link costs nothing where the working folder shares the build's file system and
    // the program may already be run by others; otherwise (a temporary folder in memory, a
    // build made with a strict umask) the program is copied, so that the build's own file
    // keeps its mode. Either goes with the working folder. The program loads nothing from
    // the build folder at run time: its libraries are static or the system's.
    const QFile::Permissions forOthers = QFile::ExeOther | QFile::ReadOther;
    // A hard link shares its mode with the build's file, so it is tried only when that mode
    // already suffices; link fails across file systems, which leads to the copy.
    const bool linked = (QFile::permissions(m_program) & forOthers) == forOthers
        && ::link(QFile::encodeName(m_program).constData(), QFile::encodeName(path).constData()) == 0;
    if (!linked) {
        if (!QFile::copy(m_program, path))
            return {};
        QFile::setPermissions(
            path, QFile::permissions(path) | QFile::ExeOwner | QFile::ReadOwner | forOthers);
    }
    openPathForOthers(folder, m_workingFolder);
    return path;
}

bool ServerProcess::start(const QStringList &arguments)
{
    // Copied into locals so that the lambda below holds plain values and not this object.
    const int mask = m_umask;
    const bool dropPrivileges = m_unprivileged && dropsPrivileges();
    QString program = m_program;
    if (dropPrivileges) {
        program = programForOthers();
        if (program.isEmpty())
            return false;
    }
    if (mask >= 0 || dropPrivileges) {
        // Runs in the child between fork and exec, where only simple system calls are allowed: no
        // allocation, locks or Qt calls.
        m_process->setChildProcessModifier([mask, dropPrivileges] {
            if (mask >= 0)
                ::umask(mode_t(mask));
            // The user id goes last, because without root the process could no longer change its
            // groups. _exit skips the exit handlers inherited from the test process.
            if (dropPrivileges) {
                // "nobody"; the child ends at once when the change fails.
                if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(126);
            }
        });
    }
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setProcessEnvironment(m_environment);
    m_process->setWorkingDirectory(m_workingFolder);
    m_process->start();
    return m_process->waitForStarted(10000);
}

void ServerProcess::collect()
{
    m_standardOutput += m_process->readAllStandardOutput();
    m_standardError += m_process->readAllStandardError();
}

bool ServerProcess::waitForFinished(int timeoutMillis)
{
    // QProcess::waitForFinished returns false for a process that has already ended, so the state
    // is checked first.
    const bool finished
        = m_process->state() == QProcess::NotRunning || m_process->waitForFinished(timeoutMillis);
    collect();
    // The result stays false although the process is now gone; the second collect picks up what it
    // wrote before the kill.
    if (!finished) {
        m_process->kill();
        m_process->waitForFinished(5000);
        collect();
    }
    return finished;
}

bool ServerProcess::waitForOutput(const QString &text, int timeoutMillis)
{
    const QDeadlineTimer deadline(timeoutMillis);
    for (;;) {
        // The search comes before the deadline and state checks, so text from a program that has
        // already ended is still found.
        collect();
        if (allOutput().contains(text))
            return true;
        if (deadline.hasExpired() || m_process->state() == QProcess::NotRunning)
            return false;
        // Short steps let the loop recheck the deadline and notice standard error, which does not
        // end this wait by itself.
        m_process->waitForReadyRead(50);
    }
}

bool ServerProcess::waitForOutputWhileProgressing(
    const QString &text, const QRegularExpression &progressLine, int idleTimeoutMillis)
{
    QDeadlineTimer idle(idleTimeoutMillis);
    // No count equals -1, so the first pass starts the idle clock. Counts of 0, 3, 3, 4 restart it
    // at 0, 3 and 4; there is no limit on the total time.
    qsizetype progress = -1;
    for (;;) {
        const QString output = allOutput();
        if (output.contains(text))
            return true;
        const qsizetype now = output.count(progressLine);
        if (now != progress) {
            progress = now;
            idle.setRemainingTime(idleTimeoutMillis);
        }
        if (idle.hasExpired() || m_process->state() == QProcess::NotRunning)
            return false;
        m_process->waitForReadyRead(50);
    }
}

bool ServerProcess::run(const QStringList &arguments, int timeoutMillis)
{
    // True means that the program ended in time, whatever its exit code.
    return start(arguments) && waitForFinished(timeoutMillis);
}

void ServerProcess::terminate()
{
    // Asks with SIGTERM on Unix and returns at once; waitForFinished must follow to see the end.
    m_process->terminate();
}

bool ServerProcess::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

qint64 ServerProcess::processId() const
{
    return m_process->processId();
}

int ServerProcess::exitCode() const
{
    return m_process->exitCode();
}

bool ServerProcess::crashed() const
{
    // A death by signal counts as a crash, including the kill after a time-out in waitForFinished.
    return m_process->exitStatus() != QProcess::NormalExit;
}

QString ServerProcess::standardOutput()
{
    collect();
    return QString::fromUtf8(m_standardOutput);
}

QString ServerProcess::standardError()
{
    collect();
    return QString::fromUtf8(m_standardError);
}

QString ServerProcess::allOutput()
{
    collect();
    // Standard error follows the whole of standard output, so positions here say nothing about
    // order in time. Decoding the joined bytes keeps characters whole that arrived split between
    // two reads.
    return QString::fromUtf8(m_standardOutput) + QString::fromUtf8(m_standardError);
}

QByteArray ServerProcess::takeStandardOutput()
{
    collect();
    // Returns raw bytes, so a multi-byte character may be cut at the end and continue in the next
    // take.
    return std::exchange(m_standardOutput, QByteArray());
}

QByteArray ServerProcess::takeStandardError()
{
    collect();
    return std::exchange(m_standardError, QByteArray());
}
