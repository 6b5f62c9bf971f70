/*
 * Runs the server program on a storage folder and then looks at what it left there: rows in the
 * SQLite database, the password file, attachments and the lock file. The fixture carries the usual
 * path: startServer() starts the process on a free port, stopServer() waits until it listens and
 * ends it with SIGTERM, and count() opens the database afterwards. The tests count only once the
 * process has ended.
 */
#include "EngineImpl.h"
#include "ServerProcess.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "User.h"
#include "UserEngine.h"
#include "UserProperties.h"
#include "UserStatus.h"
#include "test_support/TemporaryFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslSocket>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

// The server program on an empty or prepared storage folder, with or without test data.
class InitialDataProcessTest : public ::testing::Test
{
protected:
    // Only names the folder; a test that puts something into it before the first start has to
    // create it.
    QString storage() const { return m_folder.filePath("storage"); }
    // Has to be the file name the server uses. With another name count() would find no tables and
    // return -1.
    QString databasePath() const { return storage() + "/sorbel_server_database_v9.db"; }

    // Port 0 lets the system choose a free port; listeningPort() reads the real one from the
    // output. A second call in the same test starts on the storage the first run left. The check
    // is an EXPECT because an ASSERT can only be used in functions that return void.
    std::unique_ptr<ServerProcess> startServer(const QStringList &extraArguments = {})
    {
        auto process = std::make_unique<ServerProcess>(m_folder.path());
        EXPECT_TRUE(process->start(QStringList {"--listen", "127.0.0.1:0", "--storage-dir", storage()}
            + ServerProcess::certificateArguments(m_folder) + extraArguments));
        return process;
    }

    // The filler runs at the end of the start-up, before the event loop serves the signal.
    static void stopServer(ServerProcess &process)
    {
        ASSERT_TRUE(process.waitForOutput("TcpListener is waiting for incoming connections"))
            << process.allOutput().toStdString();
        ::kill(pid_t(process.processId()), SIGTERM);
        // A failing ASSERT leaves only this function, not the test that called it.
        ASSERT_TRUE(process.waitForFinished());
        EXPECT_FALSE(process.crashed());
        // Code 0 without a crash means that the server handled the signal and shut down itself
        // instead of being killed by it.
        EXPECT_EQ(process.exitCode(), 0) << process.allOutput().toStdString();
    }

    // The first value of a query on the server's database; -1 when it cannot be read.
    qint64 count(const QString &table, const QString &condition = QString()) const
    {
        qint64 value = -1;
        {
            // The database and the query live in an inner block because Qt wants no object to use
            // a connection when removeDatabase() is called. The name can then be used again by the
            // next call.
            QSqlDatabase database = QSqlDatabase::addDatabase("QSQLITE", "initial-data-check");
            database.setDatabaseName(databasePath());
            if (database.open()) {
                QSqlQuery query(database);
                const QString where = condition.isEmpty() ? QString() : " WHERE " + condition;
                // A table name cannot be bound as a query parameter, so the table and the
                // condition are put in as text; the callers pass literals.
                if (query.exec("SELECT COUNT(*) FROM " + table + where) && query.next())
                    value = query.value(0).toLongLong();
            }
            database.close();
        }
        QSqlDatabase::removeDatabase("initial-data-check");
        return value;
    }

    static quint16 listeningPort(const QString &output)
    {
        static const QRegularExpression line(
            "TcpListener is waiting for incoming connections, address: 127\\.0\\.0\\.1:(\\d+)\\.\\.\\.");
        const QRegularExpressionMatch match = line.match(output);
        return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    }

    // Lives as long as the test, so the storage outlasts the single server runs.
    test_support::TemporaryFolder m_folder;
};

// The second start on the same folder has to leave the counts at 3; a 6 would mean that the
// content was made again.
TEST_F(InitialDataProcessTest, AnEmptyStorageGetsTheFirstStartContentOnce)
{
    auto first = startServer();
    stopServer(*first);
    EXPECT_EQ(count("USER"), 3);
    EXPECT_EQ(count("ROOM"), 3);
    EXPECT_EQ(count("TEXT_MESSAGE"), 3);
    const QString passwordFile = storage() + "/initial-admin-password";
    ASSERT_TRUE(QFileInfo(passwordFile).isFile());
    // Only the owner reads and writes it.
    const QFileDevice::Permissions permissions = QFileInfo(passwordFile).permissions();
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Qt keeps one hexadecimal digit for each class of user, with the group and all others in the
    // last two. The mask 0x0077 picks their read, write and execute bits, none of which may be
    // set.
    EXPECT_EQ(permissions & 0x0077, 0);
    QFile file(passwordFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray password = file.readAll().trimmed();
    EXPECT_EQ(password.size(), 20);
    // The log names the file, never the password.
    EXPECT_TRUE(first->allOutput().contains(passwordFile));
    EXPECT_FALSE(first->allOutput().contains(QString::fromLatin1(password)));

    auto second = startServer();
    stopServer(*second);
    EXPECT_EQ(count("USER"), 3);
    EXPECT_EQ(count("ROOM"), 3);
    EXPECT_EQ(count("TEXT_MESSAGE"), 3);
}

TEST_F(InitialDataProcessTest, AnExistingSuspendedAccountLeavesTheDatabaseAlone)
{
    {
        // The database is prepared in this process, through the engine. Its one account is
        // suspended, so the test shows that an account which is not active also counts as existing
        // content. The block ends the engine's life before the server starts on the same file.
        QDir().mkpath(storage());
        Storage *storageCache = StorageCache::create(new StorageImpl(databasePath()), nullptr);
        engine_impl::EngineImpl engine(storageCache, nullptr);
        engine.userEngine()->createUser(User(engine.userEngine()->nextUserId(), "sleeper",
            User::hashPassword("sleeper"), UserStatus::Suspended, false, UserProperties(), 1000, 1000));
    }
    // Asks for 5 users and 2 public rooms, so a filler that did run would show in both counts.
    const QString config = m_folder.writeFile(
        "filler.json", R"({"total_number_of_users": 5, "total_number_of_public_rooms": 2})");
    for (const QStringList &arguments : {QStringList(), QStringList {"--test-data-filler-config", config}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        auto server = startServer(arguments);
        stopServer(*server);
        EXPECT_EQ(count("USER"), 1);
        EXPECT_EQ(count("ROOM"), 0);
        EXPECT_FALSE(QFileInfo::exists(storage() + "/initial-admin-password"));
    }
}

TEST_F(InitialDataProcessTest, AnUnusableConfigurationEndsTheStart)
{
    // Makes folder.json a folder. The path exists, but it is no file, and the message is the same
    // as for missing.json.
    m_folder.writeFile("folder.json/inside", "x");
    m_folder.writeFile("bad.json", "{\"total_number_of_users\": ");
    const QString notFound
        = " - Test data filler config not found: \"" + QDir(m_folder.path()).absolutePath() + "\"\r\n";
    const QList<QPair<QString, QString>> cases {
        {"missing.json", notFound},
        {"folder.json", notFound},
        {"bad.json", " - Json parse error: "},
    };
    for (const auto &[configFile, expected] : cases) {
        SCOPED_TRACE(configFile.toStdString());
        // run() instead of startServer(), because this process has to end by itself, without a
        // signal.
        ServerProcess server(m_folder.path());
        ASSERT_TRUE(server.run({"--listen", "127.0.0.1:0", "--storage-dir", storage(),
            "--test-data-filler-config", configFile}));
        EXPECT_FALSE(server.crashed());
        EXPECT_EQ(server.exitCode(), 1) << server.allOutput().toStdString();
        EXPECT_TRUE(server.standardError().contains(" CRITICAL "));
        EXPECT_TRUE(server.standardError().contains(expected)) << server.standardError().toStdString();
        // The storage had been opened before the start failed. The missing lock file shows that it
        // was closed again, and a count of 0 instead of -1 that the USER table is there.
        EXPECT_FALSE(QFileInfo::exists(databasePath() + ".lock"));
        EXPECT_EQ(count("USER"), 0);
    }
}

TEST_F(InitialDataProcessTest, TestDataIsCreatedWhileTheServerServes)
{
    for (const QString name : {"faces/Ann_Lee.jpg", "faces/Bo.jpg", "faces/Cy.jpg"})
        m_folder.writeFile(name, "picture of " + name.toUtf8());
    m_folder.writeFile("names/rooms.txt", "Lobby\nGarden\nAttic\n");
    m_folder.writeFile("texts/chat.txt", "hello\nhow are you?\nfine, thanks\n");
    m_folder.writeFile("files/one.txt", "first file");
    m_folder.writeFile("files/two.bin", QByteArray(1000, '\x02'));
    // Large enough for the work to be still going on when the client below connects; the check for
    // "*** DONE ***" relies on that.
    constexpr int messages = 3000;
    QJsonObject config;
    config.insert("characters_dirs", QJsonArray {"faces"});
    config.insert("public_room_names_dirs", QJsonArray {"names"});
    config.insert("texts_dirs", QJsonArray {"texts"});
    config.insert("attachments_dirs", QJsonArray {"files"});
    config.insert("total_number_of_users", 20);
    config.insert("number_of_private_rooms_per_user", 3);
    config.insert("total_number_of_public_rooms", 6);
    config.insert("min_users_in_public_room", 2);
    config.insert("max_users_in_public_room", 8);
    config.insert("total_number_of_text_messages", messages);
    config.insert("total_number_of_attachments", 5);
    const QString configPath = m_folder.writeFile("filler.json", QJsonDocument(config).toJson());

    auto server = startServer({"--test-data-filler-config", configPath});
    // Waiting for this heading places the connection in the phase that creates the messages.
    ASSERT_TRUE(server->waitForOutput("### Creating text messages...")) << server->allOutput().toStdString();
    const quint16 port = listeningPort(server->allOutput());
    ASSERT_NE(port, 0);
    // Between two slices of messages the event loop completes a TLS handshake.
    QSslSocket client;
    // What matters is whether the server answers while it fills the database, not whose
    // certificate it shows.
    client.setPeerVerifyMode(QSslSocket::VerifyNone);
    client.connectToHostEncrypted("127.0.0.1", port);
    EXPECT_TRUE(client.waitForEncrypted(60000)) << client.errorString().toStdString();
    // Shows that the handshake was completed during the work and not by a server that had already
    // finished it.
    EXPECT_FALSE(server->allOutput().contains("*** DONE ***"));
    client.disconnectFromHost();

    // Each slice of the work logs its progress line: "1500 (50.00%) text messages created; ...".
    ASSERT_TRUE(server->waitForOutputWhileProgressing(
        "*** DONE ***", QRegularExpression(QStringLiteral("\\d+ \\([^)]*\\) [^\\n]* created;"))))
        << "the test data filler stopped: " << server->allOutput().right(2000).toStdString();
    EXPECT_FALSE(server->allOutput().contains(" CRITICAL ")) << server->allOutput().toStdString();
    stopServer(*server);
    EXPECT_EQ(count("USER"), 20);
    // A private room belongs to two users, so 20 users with 3 rooms each need 20 * 3 / 2 = 30
    // rooms.
    EXPECT_EQ(count("ROOM", "ROOM_TYPE = 0"), 30);
    EXPECT_EQ(count("ROOM", "ROOM_TYPE = 1"), 6);
    EXPECT_EQ(count("TEXT_MESSAGE"), messages);
    EXPECT_EQ(count("ATTACHMENT", "ATTACHMENT_STATE = 15"), 5);
    // The first-start content is not made, and each attachment has its own file.
    EXPECT_FALSE(QFileInfo::exists(storage() + "/initial-admin-password"));
    // There are two source files for 5 attachments, so sources are used more than once, and each
    // use has to be stored as a file of its own.
    int files = 0;
    for (QDirIterator it(storage() + "/attachments", QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next())
        ++files;
    EXPECT_EQ(files, 5);
}

} // namespace
