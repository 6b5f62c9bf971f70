/*
 * Runs the real server program as a child process and checks its service commands and its run
 * under systemd. The command tests point the program, through environment variables, at a
 * temporary unit folder and a shell script in place of systemctl, then compare exit code, console
 * text, written files and the script's record of calls. That record grows over a test, so tests
 * delete it before the command whose calls they compare. The run tests instead bind a datagram
 * socket before the server starts and read its notifications in the order sent.
 */
#include "ServerProcess.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstring>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A stand-in for systemctl: records its arguments, one call a line, answers "show" with the
// content of the file "state" beside it ("inactive" without it), and "start" and "stop"
// change that state.
QString writeFakeSystemctl(const test_support::TemporaryFolder &folder)
{
    // The script finds its folder from its own path, so "calls" and "state" land in bin/ whatever
    // the caller's working folder. Only the first argument selects a branch: "start --no-block X"
    // sets the state at once, while "daemon-reload" and "enable" match none and are just recorded.
    // Every call exits with 0.
    const QString path = folder.writeFile("bin/systemctl",
        "#!/bin/sh\n"
        "dir=$(dirname \"$0\")\n"
        "echo \"$*\" >> \"$dir/calls\"\n"
        "case \"$1\" in\n"
        "  show) if [ -f \"$dir/state\" ]; then cat \"$dir/state\"; else echo inactive; fi ;;\n"
        "  start) echo active > \"$dir/state\" ;;\n"
        "  stop) echo inactive > \"$dir/state\" ;;\n"
        "esac\n"
        "exit 0\n");
    // Without the execute bit the program could not launch the script.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A file that is missing or cannot be opened reads as empty text, which is what lets calls() be
// empty when systemctl was never run.
QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

class ServiceManagementTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no command runs without its
    // unit folder and script.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(m_unitDir));
        m_systemctl = writeFakeSystemctl(m_folder);
    }

    // Runs the program with a service command against the test's unit folder.
    std::unique_ptr<ServerProcess> runCommand(const QStringList &arguments, int umask = -1)
    {
        auto process = std::make_unique<ServerProcess>(m_folder.path());
        // Both variables must be in place before run(): they lead the command to the test's unit
        // folder and script rather than to the machine's own service manager.
        process->environment().insert("SORBEL_SYSTEMD_UNIT_DIR", m_unitDir);
        process->environment().insert("SORBEL_SYSTEMCTL", m_systemctl);
        process->setUmask(umask);
        // An ASSERT_ macro would return without a value, which does not compile in a function that
        // returns a pointer.
        EXPECT_TRUE(process->run(arguments));
        return process;
    }

    QString calls() const { return readText(m_folder.filePath("bin/calls")); }

    // Must stay declared before the paths below: members are initialised in declaration order, and
    // their initialisers call m_folder.
    test_support::TemporaryFolder m_folder;
    QString m_unitDir = m_folder.filePath("units");
    QString m_unitFile = m_folder.filePath("units/SorbelServer.service");
    QString m_systemctl;
};

} // namespace

TEST_F(ServiceManagementTest, InstallWritesAndEnablesTheUnit)
{
    const QString storage = m_folder.filePath("my storage");
    // The install option stands between the others and has a single dash. The unit is expected to
    // drop it, put --run-as-service first and keep the rest in the given order; the space in the
    // storage path is why that one argument is quoted.
    auto process = runCommand({"--listen", "127.0.0.1:7777", "-install-service", "--storage-dir", storage,
        "--cloud", "--control-server", "10.0.0.1:9000"});
    EXPECT_EQ(process->exitCode(), 0) << process->allOutput().toStdString();
    EXPECT_TRUE(process->standardOutput().contains("Windows service installed successfully."));
    // No storage is touched by a service command.
    EXPECT_FALSE(QFileInfo::exists(storage));

    const QString unit = readText(m_unitFile);
    EXPECT_TRUE(unit.contains("\nExecStart=" + ServerProcess::programPath()
        + " --run-as-service --listen 127.0.0.1:7777 "
          "--storage-dir \""
        + storage + "\" --cloud --control-server 10.0.0.1:9000\n"))
        << unit.toStdString();
    EXPECT_TRUE(unit.contains("\nDescription=Sorbel Server Windows Service\n"));
    EXPECT_TRUE(unit.contains("\nType=notify\n"));
    EXPECT_TRUE(unit.contains("\nWantedBy=multi-user.target\n"));
    // Installing reloads the manager before enabling the unit, and it does not start the service.
    EXPECT_EQ(calls(), "daemon-reload\nenable SorbelServer.service\n");

    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    // systemd's own check of the unit runs only where the tool is present; elsewhere the text
    // checks above have to do.
    if (!analyze.isEmpty()) {
        QProcess verify;
        verify.start(analyze, {"verify", m_unitFile});
        ASSERT_TRUE(verify.waitForFinished(60000));
        EXPECT_EQ(verify.exitCode(), 0) << verify.readAllStandardError().toStdString();
    }

    // A second install updates the entry.
    auto again = runCommand({"--listen", "127.0.0.1:8888", "--install-service"});
    EXPECT_EQ(again->exitCode(), 0);
    // The newline right after the port shows that the unit is rewritten, not merged: the storage,
    // cloud and control server options of the first install are gone.
    EXPECT_TRUE(readText(m_unitFile).contains("--run-as-service --listen 127.0.0.1:8888\n"));
}

// The unit is readable by every local user and its command line is shown by the service
// manager: passwords go into a secrets file that only its owner reads, and both files get
// their modes whatever the umask.
TEST_F(ServiceManagementTest, PasswordsGoIntoTheSecretsFileNotIntoTheUnit)
{
    // The space, quote, dollar and percent sign all have a special meaning in unit files, so a
    // password copied there unencoded would be altered or split.
    const QString keyPassword = "k3y pass\"word$%";
    // The passwords come in two spellings: one dash with a separate value, and two dashes with
    // "=". The final 0 is the umask, which clears no bits, so a file created with mode 0666 would
    // stay writable by everyone unless the program sets the mode itself.
    auto process = runCommand(
        {"--listen", "127.0.0.1:7777", "--ssl-certificate", "cert.pem", "--ssl-private-key", "key.pem",
            "-ssl-private-key-password", keyPassword, "--password=pw-123", "--install-service"},
        0);
    EXPECT_EQ(process->exitCode(), 0) << process->allOutput().toStdString();
    // Looks for the first letters only, which would show up even if the rest of the password were
    // quoted or escaped.
    EXPECT_FALSE(process->allOutput().contains("k3y")) << process->allOutput().toStdString();
    // Nothing went wrong on the way (no warning of the file calls). A loaded test machine may
    // make the event loop report a freeze; that line says nothing of the install.
    QStringList errorLines = process->standardError().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    errorLines.removeIf([](const QString &line) { return line.contains(QStringLiteral("Freeze for ")); });
    EXPECT_EQ(errorLines, QStringList());

    const QString secretsFile = m_folder.filePath("units/SorbelServer.env");
    // Owner, group and others: rw-r--r-- and rw-------.
    const QFile::Permissions modeBits(0x7077);
    // Qt keeps one hex digit each for owner, current user, group and others. The mask drops the
    // second, which depends on who runs the test; in 0x6044 the 6 is read and write (4 + 2) and
    // each 4 is read.
    EXPECT_EQ(QFileInfo(m_unitFile).permissions() & modeBits, QFile::Permissions(0x6044));
    EXPECT_EQ(QFileInfo(secretsFile).permissions() & modeBits, QFile::Permissions(0x6000));

    const QString unit = readText(m_unitFile);
    EXPECT_FALSE(unit.contains("k3y") || unit.contains("pw-123") || unit.contains("password"))
        << unit.toStdString();
    EXPECT_TRUE(unit.contains("\nEnvironmentFile=" + secretsFile + "\n")) << unit.toStdString();
    EXPECT_TRUE(unit.contains(" --run-as-service --listen 127.0.0.1:7777 --ssl-certificate cert.pem "
                              "--ssl-private-key key.pem\n"))
        << unit.toStdString();
    const QString secrets = readText(secretsFile);
    // The newlines on both sides pin the entry to a whole line. Base64 leaves only letters,
    // digits, "+", "/" and "=", so the value needs no quoting.
    EXPECT_TRUE(secrets.contains(
        "\nSORBEL_SECRET_SSL_PRIVATE_KEY_PASSWORD=" + keyPassword.toUtf8().toBase64() + "\n"))
        << secrets.toStdString();
    EXPECT_TRUE(secrets.contains("\nSORBEL_SECRET_PASSWORD=" + QByteArray("pw-123").toBase64() + "\n"));

    const QString analyze = QStandardPaths::findExecutable("systemd-analyze");
    if (!analyze.isEmpty()) {
        QProcess verify;
        verify.start(analyze, {"verify", m_unitFile});
        ASSERT_TRUE(verify.waitForFinished(60000));
        EXPECT_EQ(verify.exitCode(), 0) << verify.readAllStandardError().toStdString();
    }

    // Installed again without passwords, the secrets file goes, and so does uninstalling.
    ASSERT_EQ(runCommand({"--listen", "127.0.0.1:7777", "--ssl-certificate", "cert.pem", "--ssl-private-key",
                             "key.pem", "--ssl-private-key-password", "x", "--install-service"})
                  ->exitCode(),
        0);
    // Proves that the file was there, so that its absence after the next install means it was
    // deleted.
    ASSERT_TRUE(QFileInfo::exists(secretsFile));
    ASSERT_EQ(runCommand({"--listen", "127.0.0.1:7777", "--install-service"})->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(secretsFile));
    EXPECT_FALSE(readText(m_unitFile).contains("EnvironmentFile="));
    ASSERT_EQ(
        runCommand({"--listen", "127.0.0.1:7777", "--password", "y", "--install-service"})->exitCode(), 0);
    ASSERT_EQ(runCommand({"--uninstall-service"})->exitCode(), 0);
    // The whole folder is listed, so a leftover of any name fails the test, not just the unit or
    // the secrets file.
    EXPECT_EQ(QDir(m_unitDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(ServiceManagementTest, UninstallStopsDisablesAndRemoves)
{
    // Nothing installed: nothing to remove.
    auto missing = runCommand({"--uninstall-service"});
    EXPECT_EQ(missing->exitCode(), 0);
    EXPECT_TRUE(missing->standardOutput().contains("Windows service removed successfully."));
    // With no unit file, the command succeeds without asking systemctl anything.
    EXPECT_TRUE(calls().isEmpty());

    ASSERT_EQ(runCommand({"--listen", "127.0.0.1:7777", "--install-service"})->exitCode(), 0);
    QFile::remove(m_folder.filePath("bin/calls"));
    auto removed = runCommand({"--uninstall-service"});
    EXPECT_EQ(removed->exitCode(), 0) << removed->allOutput().toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_unitFile));
    // No state file exists, so the script answers "inactive" and no stop is sent. The reload comes
    // last, once the unit is disabled.
    EXPECT_EQ(calls(),
        "show --property=ActiveState --value SorbelServer.service\ndisable "
        "SorbelServer.service\ndaemon-reload\n");

    // A running service is stopped first.
    ASSERT_EQ(runCommand({"--listen", "127.0.0.1:7777", "--install-service"})->exitCode(), 0);
    // Installing does not start the service, so the running state is set by hand.
    m_folder.writeFile("bin/state", "active\n");
    QFile::remove(m_folder.filePath("bin/calls"));
    auto running = runCommand({"--uninstall-service"});
    EXPECT_EQ(running->exitCode(), 0) << running->allOutput().toStdString();
    // The first "show" reads active, the stop writes inactive, and the second "show" reads that
    // and ends the wait. The repeated query matters because --no-block makes the real systemctl
    // return before the service has stopped.
    EXPECT_EQ(calls(),
        "show --property=ActiveState --value SorbelServer.service\nstop --no-block SorbelServer.service\n"
        "show --property=ActiveState --value SorbelServer.service\ndisable "
        "SorbelServer.service\ndaemon-reload\n");
}

TEST_F(ServiceManagementTest, StartWaitsForTheRunningState)
{
    ASSERT_EQ(runCommand({"--listen", "127.0.0.1:7777", "--install-service"})->exitCode(), 0);
    QFile::remove(m_folder.filePath("bin/calls"));
    auto started = runCommand({"--start-service"});
    EXPECT_EQ(started->exitCode(), 0) << started->allOutput().toStdString();
    EXPECT_TRUE(started->standardOutput().contains("Windows service started successfully."));
    // The state goes from inactive to active within the "start" call, so a single query after it
    // is enough.
    EXPECT_EQ(calls(),
        "show --property=ActiveState --value SorbelServer.service\nstart --no-block SorbelServer.service\n"
        "show --property=ActiveState --value SorbelServer.service\n");
}

TEST_F(ServiceManagementTest, StartOfARunningServiceSucceedsAtOnce)
{
    ASSERT_EQ(runCommand({"--listen", "127.0.0.1:7777", "--install-service"})->exitCode(), 0);
    m_folder.writeFile("bin/state", "active\n");
    QFile::remove(m_folder.filePath("bin/calls"));
    auto started = runCommand({"--start-service"});
    EXPECT_EQ(started->exitCode(), 0);
    EXPECT_TRUE(started->standardOutput().contains("Windows service started successfully."));
    EXPECT_EQ(calls(), "show --property=ActiveState --value SorbelServer.service\n");
}

TEST_F(ServiceManagementTest, FailuresEndWithOne)
{
    auto notInstalled = runCommand({"--start-service"});
    EXPECT_EQ(notInstalled->exitCode(), 1);
    EXPECT_TRUE(notInstalled->standardError().contains(" - Failed to open Windows service for startup. "));

    // Installing does not create a missing unit folder; the error ends with the system's text for
    // a path that does not exist.
    QDir(m_unitDir).removeRecursively();
    auto noManager = runCommand({"--listen", "127.0.0.1:7777", "--install-service"});
    EXPECT_EQ(noManager->exitCode(), 1);
    EXPECT_TRUE(noManager->standardError().contains(
        " - Failed to open Service Control Manager. No such file or directory\r\n"))
        << noManager->standardError().toStdString();
}

namespace {

// The service manager's end of the notification socket.
class NotificationSocket
{
public:
    explicit NotificationSocket(const QString &path)
        : m_path(path)
    {
        // A datagram socket keeps message boundaries, so one recv() returns one notification.
        // SOCK_CLOEXEC keeps the descriptor from being inherited by the server that the test
        // starts.
        m_descriptor = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        // The address is zeroed and at most its size less one is copied, so the path stays
        // null-terminated.
        std::memcpy(address.sun_path, bytes.constData(),
            std::min(sizeof(address.sun_path) - 1, size_t(bytes.size())));
        // ASSERT_ macros cannot be used in a constructor, so the result is kept for the test to
        // check through isBound(). A failed socket() also ends up here as false, since bind()
        // rejects the descriptor -1.
        m_bound = ::bind(m_descriptor, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    }
    ~NotificationSocket() { ::close(m_descriptor); }

    bool isBound() const { return m_bound; }

    // The next datagram; empty after the time-out.
    QByteArray receive(int timeoutMillis = ServerProcess::DefaultTimeoutMillis)
    {
        pollfd descriptor = {m_descriptor, POLLIN, 0};
        // poll() returns 0 on time-out and -1 on error. Both give an empty result, so a missing
        // notification fails the caller's comparison instead of blocking the test.
        if (::poll(&descriptor, 1, timeoutMillis) != 1)
            return QByteArray();
        char buffer[4096];
        const ssize_t size = ::recv(m_descriptor, buffer, sizeof(buffer), 0);
        return size > 0 ? QByteArray(buffer, size) : QByteArray();
    }

private:
    QString m_path;
    int m_descriptor = -1;
    bool m_bound = false;
};

} // namespace

TEST(ServiceRunTest, ReportsReadinessAndStoppingAndEndsWithZero)
{
    test_support::TemporaryFolder folder;
    NotificationSocket socket(folder.filePath("notify"));
    ASSERT_TRUE(socket.isBound());
    const QString storage = folder.filePath("storage");

    ServerProcess process(folder.path());
    process.environment().insert("NOTIFY_SOCKET", folder.filePath("notify"));
    ASSERT_TRUE(
        process.start(QStringList {"--run-as-service", "--listen", "127.0.0.1:0", "--storage-dir", storage}
            + ServerProcess::certificateArguments(folder)));

    EXPECT_TRUE(socket.receive().startsWith("STATUS=Starting"));
    // Readiness is awaited before the lock file is checked and SIGTERM is sent, so the stop meets
    // a server that has finished starting.
    EXPECT_TRUE(socket.receive().startsWith("READY=1"));
    EXPECT_TRUE(QFileInfo::exists(storage + "/sorbel_server_database_v9.db.lock"));

    ::kill(pid_t(process.processId()), SIGTERM);
    EXPECT_TRUE(socket.receive().startsWith("STOPPING=1"));
    // Compared in full, since the exit status told to the manager must agree with the process's
    // own exit code below.
    EXPECT_EQ(socket.receive(), "STATUS=Stopped\nEXIT_STATUS=0");
    ASSERT_TRUE(process.waitForFinished());
    EXPECT_FALSE(process.crashed());
    EXPECT_EQ(process.exitCode(), 0) << process.allOutput().toStdString();
    EXPECT_FALSE(QFileInfo::exists(storage + "/sorbel_server_database_v9.db.lock"));
}

TEST(ServiceRunTest, FailedStartIsReportedStoppedWithItsCode)
{
    test_support::TemporaryFolder folder;
    NotificationSocket socket(folder.filePath("notify"));
    ASSERT_TRUE(socket.isBound());
    // A storage folder that cannot be created: its parent is a file.
    folder.writeFile("file", "x");

    ServerProcess process(folder.path());
    process.environment().insert("NOTIFY_SOCKET", folder.filePath("notify"));
    ASSERT_TRUE(process.run(
        {"--run-as-service", "--listen", "127.0.0.1:0", "--storage-dir", folder.filePath("file/storage")}));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(socket.receive().startsWith("STATUS=Starting"));
    // Directly follows the starting status, so a failed start never reports READY=1. Both
    // datagrams wait in the socket's queue, so they can be read after the process has ended.
    EXPECT_EQ(socket.receive(), "STATUS=Stopped\nEXIT_STATUS=1");
}

TEST(ServiceRunTest, WithoutTheServiceManagerTheRunFails)
{
    test_support::TemporaryFolder folder;
    ServerProcess process(folder.path());
    // NOTIFY_SOCKET is not set here, unlike in the tests above. The run has to fail before it
    // touches the storage, hence the check that the folder was not made.
    ASSERT_TRUE(
        process.run({"--run-as-service", "--listen", "127.0.0.1:0", "--storage-dir", folder.filePath("s")}));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.standardError().contains(" - Failed to start Windows service dispatcher. "));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath("s")));
}
