#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>

namespace test_support {
class TemporaryFolder;
}

// The server program started as a child process for one test. Its home and data folders
// point into the given folder, so that nothing it writes lands outside the test's folder.
class ServerProcess
{
public:
    // Long enough for a sanitizer build on a loaded machine: a wait ends as soon as what it
    // waits for happens, so only a test that fails pays for it.
    static constexpr int DefaultTimeoutMillis = 120000;
    // How long a wait on work that goes on lasts without any progress.
    static constexpr int DefaultIdleTimeoutMillis = 60000;

    explicit ServerProcess(const QString &workingFolder);
    // Another program of the tests, started the same way.
    ServerProcess(const QString &workingFolder, const QString &program);
    ~ServerProcess();

    static QString programPath();
    static QString eventProbeProgramPath();
    // The arguments that give the program the tests' certificate and private key, written
    // into the folder under tls/. Without them a start makes a self-signed certificate with a
    // new 4096-bit RSA key, about two seconds of CPU time in a sanitizer build: only the tests
    // of that path leave them out.
    static QStringList certificateArguments(const test_support::TemporaryFolder &folder);

    QProcessEnvironment &environment() { return m_environment; }

    // The umask the program starts with.
    void setUmask(int mask) { m_umask = mask; }
    // Starts the program as the unprivileged user "nobody" when the tests run as root, so
    // that file modes bind it as they bind an ordinary user. The folders it needs must then
    // be open to others. The program itself runs from a copy in the working folder, since
    // the build folder may sit where others may not enter (a home folder of mode 0700).
    void runUnprivileged() { m_unprivileged = true; }
    // Whether runUnprivileged changes the user (the tests run as root).
    static bool dropsPrivileges();
    // Opens the folders from the given one up to the working folder for others to enter, so
    // that an unprivileged program reaches them.
    static void openPathForOthers(const QString &folder, const QString &workingFolder);

    // Starts the program; false when it cannot be started.
    bool start(const QStringList &arguments);
    // Waits for the end; false when it did not end in time (the process is then killed).
    bool waitForFinished(int timeoutMillis = DefaultTimeoutMillis);
    // Waits until the collected standard output or error holds the text.
    bool waitForOutput(const QString &text, int timeoutMillis = DefaultTimeoutMillis);
    // Likewise for as long as the work goes on: gives up only when no new line of its progress
    // (a match of progressLine) has come for the idle time-out, or the program has ended. For
    // long work that logs as it goes, whose pace is the machine's; the program's other lines
    // (periodic ones) do not count.
    bool waitForOutputWhileProgressing(const QString &text, const QRegularExpression &progressLine,
        int idleTimeoutMillis = DefaultIdleTimeoutMillis);

    // Runs the program to its end.
    bool run(const QStringList &arguments, int timeoutMillis = DefaultTimeoutMillis);

    void terminate();
    bool isRunning() const;
    qint64 processId() const;
    int exitCode() const;
    bool crashed() const;
    // All output so far.
    QString standardOutput();
    QString standardError();
    QString allOutput();
    // What came on each stream since the last take, given away: for a long run whose output
    // is read as it comes and must not be kept whole.
    QByteArray takeStandardOutput();
    QByteArray takeStandardError();

private:
    void collect();
    // The program's path for an unprivileged start: a link or copy of it in a folder of the
    // working folder that others may enter; empty when none can be made.
    QString programForOthers() const;

    std::unique_ptr<QProcess> m_process;
    QProcessEnvironment m_environment;
    QString m_workingFolder;
    QString m_program;
    QByteArray m_standardOutput;
    QByteArray m_standardError;
    int m_umask = -1;
    bool m_unprivileged = false;
};
