#include "Schema8Database.h"
#include "ServerProcess.h"
#include "test_support/TemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>

namespace {

const QString databaseName = "sorbel_server_database_v9.db";

class ServerStartTest : public ::testing::Test
{
protected:
    std::unique_ptr<ServerProcess> startServer(const QString &storage)
    {
        auto process = std::make_unique<ServerProcess>(m_folder.path());
        EXPECT_TRUE(process->start(QStringList {"--listen", "127.0.0.1:0", "--storage-dir", storage}
            + ServerProcess::certificateArguments(m_folder)));
        return process;
    }

    // Waits for the end of the start-up: the lines are logged before the folder is prepared,
    // and a stop request that comes during the rest of the start-up is served when the event
    // loop runs.
    static void stopServer(ServerProcess &process)
    {
        ASSERT_TRUE(process.waitForOutput("Starting Sorbel Server...")) << process.allOutput().toStdString();
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished());
    }

    std::unique_ptr<ServerProcess> runServer(const QStringList &arguments)
    {
        auto process = std::make_unique<ServerProcess>(m_folder.path());
        EXPECT_TRUE(process->run(arguments));
        return process;
    }

    test_support::TemporaryFolder m_folder;
};

// The first value of the first row of a query, or an invalid value.
QVariant queryValue(const QString &databasePath, const QString &statement)
{
    QVariant value;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "check:" + databasePath);
        database.setDatabaseName(databasePath);
        if (database.open()) {
            QSqlQuery query(database);
            if (query.exec(statement) && query.next())
                value = query.value(0);
        }
        database.close();
    }
    QSqlDatabase::removeDatabase("check:" + databasePath);
    return value;
}

bool hasTable(const QString &databasePath, const QString &table)
{
    return queryValue(
        databasePath, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'")
        .isValid();
}

// The storage cache keeps its snapshot in a local data item of type 2.
int cacheSnapshotCount(const QString &databasePath)
{
    return queryValue(databasePath, "SELECT COUNT(*) FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = 2").toInt();
}

} // namespace

TEST_F(ServerStartTest, StartsAndStopsOnSigterm)
{
    const QString storage = m_folder.filePath("a/b/storage");
    const QString database = storage + "/" + databaseName;
    auto server = startServer(storage);
    ASSERT_TRUE(server->waitForOutput("Version: 2.9.2.26100616\r\n"));
    stopServer(*server);
    EXPECT_FALSE(server->crashed());
    EXPECT_EQ(server->exitCode(), 0) << server->allOutput().toStdString();
    const QString output = server->standardOutput();
    EXPECT_TRUE(output.contains(" INFO SorbelServerApp::start:"));
    EXPECT_TRUE(output.contains(" - Starting Sorbel Server...\r\n"));
    EXPECT_TRUE(output.contains(" DEBUG ") && output.contains(" - Quitting...\r\n")) << output.toStdString();
    EXPECT_FALSE(output.contains("Using existing database"));
    EXPECT_TRUE(QFileInfo(database).isFile());
    EXPECT_FALSE(QFileInfo::exists(database + ".lock"));
    EXPECT_EQ(cacheSnapshotCount(database), 1);

    // The second start finds the database.
    auto again = startServer(storage);
    stopServer(*again);
    EXPECT_EQ(again->exitCode(), 0);
    EXPECT_TRUE(again->standardOutput().contains("Using existing database:  \"" + database + "\"\r\n"))
        << again->standardOutput().toStdString();
}

TEST_F(ServerStartTest, SecondServerOnTheSameFolderEndsWithOne)
{
    const QString storage = m_folder.filePath("storage");
    auto first = startServer(storage);
    ASSERT_TRUE(first->waitForOutput("Starting Sorbel Server..."));
    // The database exists once the first server has opened its storage, after the lock; the
    // listener starts after that.
    ASSERT_TRUE(first->waitForOutput("TcpListener is waiting for incoming connections"))
        << first->allOutput().toStdString();
    ASSERT_TRUE(QFileInfo::exists(storage + "/" + databaseName));

    auto second = runServer({"--listen", "127.0.0.1:0", "--storage-dir", storage});
    EXPECT_EQ(second->exitCode(), 1);
    EXPECT_TRUE(second->standardError().contains(" CRITICAL "));
    EXPECT_TRUE(second->standardError().contains(" - Database is locked by another process.\r\n"))
        << second->allOutput().toStdString();
    EXPECT_TRUE(QFileInfo::exists(storage + "/" + databaseName + ".lock"));

    stopServer(*first);
    EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(ServerStartTest, LockFileOfAGoneProcessIsTakenOver)
{
    const QString storage = m_folder.filePath("storage");
    // The lock file of a process that no longer runs.
    m_folder.writeFile("storage/" + databaseName + ".lock",
        "2147483000\nSorbel Server\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    auto server = startServer(storage);
    stopServer(*server);
    EXPECT_EQ(server->exitCode(), 0) << server->allOutput().toStdString();
}

TEST_F(ServerStartTest, FoldersThatCannotBeCreated)
{
    m_folder.writeFile("file", "x");
    auto noParent
        = runServer({"--listen", "127.0.0.1:0", "--storage-dir", m_folder.filePath("file/sub/storage")});
    EXPECT_EQ(noParent->exitCode(), 1);
    EXPECT_TRUE(noParent->standardError().contains(
        " - Cannot create storage folder: \"" + m_folder.filePath("file/sub") + "\"\r\n"))
        << noParent->standardError().toStdString();

    auto noFolder = runServer({"--listen", "127.0.0.1:0", "--storage-dir", m_folder.filePath("file")});
    EXPECT_EQ(noFolder->exitCode(), 1);
    EXPECT_TRUE(noFolder->standardError().contains(
        " - Cannot create directory: \"" + m_folder.filePath("file") + "\"\r\n"))
        << noFolder->standardError().toStdString();
}

TEST_F(ServerStartTest, DefaultStorageFolderIsBesideTheWorkingFolder)
{
    auto server = std::make_unique<ServerProcess>(m_folder.path());
    ASSERT_TRUE(server->start(
        QStringList {"--listen", "127.0.0.1:0"} + ServerProcess::certificateArguments(m_folder)));
    stopServer(*server);
    EXPECT_EQ(server->exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(m_folder.filePath("storage/" + databaseName)));
}

TEST_F(ServerStartTest, PreviousVersionDatabaseIsConvertedAtStart)
{
    const QString storage = m_folder.filePath("storage");
    QDir().mkpath(storage);
    {
        Schema8Database v8(storage + "/sorbel_server_database_v8.db");
        v8.fillWithSampleRows();
    }
    auto server = startServer(storage);
    stopServer(*server);
    EXPECT_EQ(server->exitCode(), 0) << server->allOutput().toStdString();
    EXPECT_TRUE(server->standardOutput().contains("Done converting database. ("));
    EXPECT_TRUE(server->standardOutput().contains("Using existing database:"));
    // The storage completes the converted file with the tables that schema 8 lacked.
    EXPECT_TRUE(hasTable(storage + "/" + databaseName, "USER_SESSION_SNAPSHOT"));
    EXPECT_TRUE(hasTable(storage + "/" + databaseName, "ROOM_PICTURE"));
}

TEST_F(ServerStartTest, LockedFolderIsNotConverted)
{
    const QString storage = m_folder.filePath("storage");
    QDir().mkpath(storage);
    {
        Schema8Database v8(storage + "/sorbel_server_database_v8.db");
        v8.fillWithSampleRows();
    }
    // Another server holds the folder.
    QLockFile lock(storage + "/" + databaseName + ".lock");
    ASSERT_TRUE(lock.tryLock(0));

    auto server = runServer({"--listen", "127.0.0.1:0", "--storage-dir", storage});
    EXPECT_EQ(server->exitCode(), 1);
    EXPECT_TRUE(server->standardError().contains(" - Database is locked by another process.\r\n"))
        << server->allOutput().toStdString();
    EXPECT_FALSE(server->allOutput().contains("Start converting database"));
    EXPECT_FALSE(QFileInfo::exists(storage + "/" + databaseName));
}

TEST_F(ServerStartTest, FailedConversionEndsWithOneAndLeavesNoDatabase)
{
    const QString storage = m_folder.filePath("storage");
    m_folder.writeFile("storage/sorbel_server_database_v8.db", QByteArray(4096, 'x'));
    auto server = runServer({"--listen", "127.0.0.1:0", "--storage-dir", storage});
    EXPECT_EQ(server->exitCode(), 1);
    EXPECT_TRUE(server->standardError().contains(" - Database conversion failed: "));
    EXPECT_EQ(QDir(storage).entryList(QDir::Files), QStringList {"sorbel_server_database_v8.db"});
}

namespace {

// The text of every log file in the folder.
QString logFilesText(const QString &logsDir)
{
    QString text;
    for (const QFileInfo &info : QDir(logsDir).entryInfoList({"*.log"}, QDir::Files, QDir::Name)) {
        QFile file(info.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// A folder that an unprivileged server may write to.
QString openFolder(const test_support::TemporaryFolder &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    QDir().mkpath(path);
    QFile::setPermissions(path, QFile::Permissions(0x7777));
    ServerProcess::openPathForOthers(path, folder.path());
    return path;
}

} // namespace

// A start that fails while the storage is opened logs why through the configured logger (the
// log file too) and ends with 1, leaving no lock behind.
TEST_F(ServerStartTest, DatabaseThatCannotBeOpenedEndsWithOneAndTheReasonInTheLog)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &databasePath)> prepare;
        // Where the line is logged, and its text with %1 for the database path.
        QString function;
        QString reason;
    };
    const QList<Case> cases = {
        {"folder in its place", [](const QString &path) { QDir().mkpath(path); }, "SorbelServerApp::start:",
            "Cannot open database for writing: \"%1\" (unable to open database file)"},
        {"damaged file",
            [](const QString &path) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(QByteArray(4096, 'x'));
            },
            "SorbelServerApp::SorbelServerApp:", "std::exception: file is not a database"},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QString storage = m_folder.filePath(QStringLiteral("storage-%1").arg(&testCase - cases.data()));
        const QString logs = storage + "-logs";
        const QString database = storage + "/" + databaseName;
        QDir().mkpath(storage);
        testCase.prepare(database);
        auto server = runServer({"--listen", "127.0.0.1:0", "--storage-dir", storage, "--log-dir", logs});
        EXPECT_FALSE(server->crashed());
        EXPECT_EQ(server->exitCode(), 1) << server->allOutput().toStdString();
        EXPECT_FALSE(QFileInfo::exists(database + ".lock"));
        const QString reason
            = testCase.reason.contains("%1") ? testCase.reason.arg(database) : testCase.reason;
        const QString logged = logFilesText(logs);
        EXPECT_TRUE(logged.contains(" CRITICAL " + testCase.function)) << logged.toStdString();
        EXPECT_TRUE(logged.contains(" - " + reason)) << logged.toStdString();
        // The same line, formatted by the logger, on the console.
        EXPECT_TRUE(server->standardError().contains(" CRITICAL " + testCase.function))
            << server->standardError().toStdString();
        EXPECT_TRUE(server->standardError().contains(" - " + reason));
        // The logger names and creates only the folder it writes to.
        EXPECT_EQ(server->standardOutput().count(" - Current Logs directory: "), 1);
        EXPECT_TRUE(server->standardOutput().contains(" - Current Logs directory: " + logs + "\r\n"));
        EXPECT_TRUE(QDir(m_folder.filePath("home")).isEmpty());
    }
}

// A database file that the server may only read ends the start with a clear line, before it
// runs as if healthy; the file is left as it was.
TEST_F(ServerStartTest, ReadOnlyDatabaseEndsTheStart)
{
    const QString storage = openFolder(m_folder, "storage");
    const QString logs = openFolder(m_folder, "logs");
    const QString database = storage + "/" + databaseName;
    // A complete database without the cache's snapshot: opening it writes nothing, so the
    // storage alone would open it and serve reads until the first write.
    auto first = startServer(storage);
    stopServer(*first);
    ASSERT_EQ(first->exitCode(), 0);
    {
        QSqlDatabase connection = QSqlDatabase::addDatabase("QSQLITE", "read-only-fixture");
        connection.setDatabaseName(database);
        ASSERT_TRUE(connection.open());
        ASSERT_TRUE(QSqlQuery(connection).exec("DELETE FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = 2"));
        connection.close();
    }
    QSqlDatabase::removeDatabase("read-only-fixture");
    ASSERT_TRUE(QFile::setPermissions(database, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray before = [&] {
        QFile file(database);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    ServerProcess server(m_folder.path());
    server.runUnprivileged();
    ASSERT_TRUE(server.run({"--listen", "127.0.0.1:0", "--storage-dir", storage, "--log-dir", logs}));
    EXPECT_EQ(server.exitCode(), 1) << server.allOutput().toStdString();
    const QString line
        = " - Cannot open database for writing: \"" + database + "\" (attempt to write a readonly database)";
    EXPECT_TRUE(logFilesText(logs).contains(line)) << logFilesText(logs).toStdString();
    EXPECT_TRUE(server.standardError().contains(" CRITICAL ") && server.standardError().contains(line));
    EXPECT_FALSE(QFileInfo::exists(database + ".lock"));
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

// A storage folder that the server may not write to is reported as such, not as a lock held
// by another process.
TEST_F(ServerStartTest, StorageFolderThatCannotBeWrittenIsReportedAsSuch)
{
    const QString storage = openFolder(m_folder, "storage");
    ASSERT_TRUE(QFile::setPermissions(storage, QFile::Permissions(0x5555)));
    ServerProcess server(m_folder.path());
    server.runUnprivileged();
    ASSERT_TRUE(server.run({"--listen", "127.0.0.1:0", "--storage-dir", storage}));
    EXPECT_EQ(server.exitCode(), 1);
    EXPECT_TRUE(server.standardError().contains(" - Cannot write to storage folder: \"" + storage + "\"\r\n"))
        << server.allOutput().toStdString();
    EXPECT_FALSE(server.allOutput().contains("locked by another process"));
    EXPECT_TRUE(QDir(storage).isEmpty());
}

// Closing the terminal (SIGHUP) stops the server in order, as SIGTERM does.
TEST_F(ServerStartTest, HangUpStopsInOrder)
{
    const QString storage = m_folder.filePath("storage");
    const QString database = storage + "/" + databaseName;
    auto server = startServer(storage);
    ASSERT_TRUE(server->waitForOutput("Starting Sorbel Server...")) << server->allOutput().toStdString();
    ASSERT_TRUE(server->waitForOutput("TcpListener is waiting for incoming connections"))
        << server->allOutput().toStdString();
    ASSERT_TRUE(QFileInfo::exists(database));
    ::kill(pid_t(server->processId()), SIGHUP);
    ASSERT_TRUE(server->waitForFinished());
    EXPECT_FALSE(server->crashed());
    EXPECT_EQ(server->exitCode(), 0) << server->allOutput().toStdString();
    EXPECT_TRUE(server->standardOutput().contains(" - Quitting...\r\n"));
    EXPECT_FALSE(QFileInfo::exists(database + ".lock"));
    EXPECT_EQ(cacheSnapshotCount(database), 1);
    // Without a log folder no log file is written, and no folder is made for one.
    EXPECT_TRUE(server->standardOutput().contains(" - Logs write to a log files are: DISABLED\r\n"));
    EXPECT_FALSE(server->standardOutput().contains("Current Logs directory"));
    EXPECT_TRUE(QDir(m_folder.filePath("home")).isEmpty());
}
