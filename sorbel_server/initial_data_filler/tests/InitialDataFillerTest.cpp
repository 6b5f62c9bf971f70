/*
 * Tests the entry point that decides at server start whether to fill the database and with what.
 * An existing account means nothing is created; otherwise an empty path gives the first-start
 * content and a configuration path gives test data, made step by step on the event loop. The
 * attachment store is expected in both the filled and the untouched case. Tests that need more
 * than one empty database create further engines, because one filling makes the next call do
 * nothing.
 */
#include "TestDataChainFixture.h"

#include "AttachmentFileStorage.h"
#include "Room.h"
#include "User.h"
#include "UserEngine.h"

#include "test_support/EventLoopWaiter.h"

#include "SQLiteDatabase.h"
#include "StorageCache.h"
#include "StorageImpl.h"
#include "UserDao.h"

#include <QDir>
#include <QJsonArray>

#include <sqlite3.h>

namespace {

class InitialDataFillerTest : public TestDataChainFixture
{
protected:
    bool fill(const QString &configPath)
    {
        return InitialDataFiller::fill(
            configPath, InitialDataFiller::CloudMode::Disabled, engine(), m_owner.get());
    }

    // The store is made as a child object of the owner, so it is found there without an accessor.
    bool hasStore() const { return !m_owner->findChildren<AttachmentFileStorage *>().isEmpty(); }
};

TEST_F(InitialDataFillerTest, AnyExistingAccountLeavesTheDatabaseAlone)
{
    // A suspended account is enough to make the database count as in use.
    addUser("sleeper", UserStatus::Suspended);
    QJsonObject config;
    config.insert("total_number_of_users", 5);
    config.insert("total_number_of_public_rooms", 2);
    // The missing file would make the call fail if it were read. Success here shows that the
    // accounts are checked before the configuration.
    for (const QString &path : {QString(), writeConfig(config), m_folder.filePath("missing.json")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(fill(path));
        // Test data is created from the event loop after fill returns, so the loop must run for a
        // while before "nothing was created" means anything.
        test_support::runEventLoopFor(200);
        ASSERT_EQ(allUsers().size(), 1);
        EXPECT_TRUE(allRooms().isEmpty());
        EXPECT_TRUE(hasStore());
    }
    EXPECT_TRUE(logLines(QtCriticalMsg).isEmpty());
}

// Whether any account exists is one bounded read, however many accounts the store holds: the
// rows that the database hands out from the user table are counted.
TEST_F(InitialDataFillerTest, TheCheckForAnAccountReadsOneRowOfALargeStore)
{
    constexpr int AccountCount = 3000;
    const QString path = m_folder.filePath("large/database.db");
    {
        // The rows are written straight through the DAO, and the block closes this storage before
        // the same file is opened again under a cache.
        StorageImpl storage(path);
        storage.database()->exec("PRAGMA synchronous = OFF"); // tests need no durability
        for (qint64 userId = 1; userId <= AccountCount; ++userId) {
            storage.userDao()->insertOrReplaceUser(User(userId, QStringLiteral("user%1").arg(userId),
                QString(), UserStatus::Active, false, UserProperties(), 1000, 1000));
        }
    }
    auto *storage = new StorageImpl(path);
    engine_impl::EngineImpl engine(StorageCache::create(storage, nullptr), nullptr);
    int userRowsRead = 0;
    // SQLite calls the function for each row that a statement hands out. A lambda without captures
    // converts to the C function pointer, so the counter travels through the context argument.
    sqlite3_trace_v2(
        storage->database()->handle(), SQLITE_TRACE_ROW,
        [](unsigned, void *context, void *statement, void *) {
            const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
            // The space or the end of the statement after USER keeps out tables whose names merely
            // begin with it.
            if (sql.contains("FROM USER ") || sql.endsWith("FROM USER"))
                ++*static_cast<int *>(context);
            return 0;
        },
        &userRowsRead);
    FillerStoreOwner owner;
    owner.m_attachmentsFolder = m_folder.filePath("attachments");
    owner.m_engine = &engine;

    ASSERT_TRUE(InitialDataFiller::fill(QString(), InitialDataFiller::CloudMode::Disabled, &engine, &owner));
    EXPECT_EQ(userRowsRead, 1) << "rows of the user table read to learn whether any account exists";
    // Switches the trace off before the reads below. The counter is declared after the engine and
    // dies first, so a trace left on could write to it during the engine's teardown.
    sqlite3_trace_v2(storage->database()->handle(), 0, nullptr, nullptr);
    // The stored names run from user1 to user3000, so an "admin" could only come from the filler.
    EXPECT_TRUE(engine.userEngine()->userByUserName("admin").isNull()) << "the first-start content was made";
    EXPECT_EQ(engine.userEngine()->allUsers().size(), AccountCount);
}

TEST_F(InitialDataFillerTest, EmptyDatabaseWithoutConfigurationGetsTheFirstStartContent)
{
    ASSERT_TRUE(fill(QString()));
    QStringList names;
    for (const User &user : allUsers())
        names.append(user.userName());
    EXPECT_EQ(names, (QStringList {"admin", "bob", "alice"}));
    EXPECT_EQ(allRooms().size(), 3);
    EXPECT_TRUE(hasStore());
    // A second start changes nothing.
    ASSERT_TRUE(fill(QString()));
    // The accounts made by the first call now count as existing ones.
    EXPECT_EQ(allUsers().size(), 3);
    EXPECT_EQ(allRooms().size(), 3);
}

TEST_F(InitialDataFillerTest, CloudModeReachesTheFirstStartAdministrator)
{
    for (const auto mode : {InitialDataFiller::CloudMode::Enabled, InitialDataFiller::CloudMode::Disabled}) {
        // The number of the mode gives each round its own folder; in a shared database the second
        // round would find accounts and create nothing.
        const auto freshEngine = createEngine(
            m_folder.filePath(QStringLiteral("cloud%1/database.db").arg(static_cast<int>(mode))));
        FillerStoreOwner owner;
        owner.m_attachmentsFolder = m_folder.filePath("attachments");
        owner.m_engine = freshEngine.get();
        ASSERT_TRUE(InitialDataFiller::fill(QString(), mode, freshEngine.get(), &owner));
        const User admin = freshEngine->userEngine()->userByUserName("admin");
        ASSERT_FALSE(admin.isNull());
        // Compares two truth values: the time is zero exactly when cloud mode is enabled.
        EXPECT_EQ(admin.createdUtcMillis() == 0, mode == InitialDataFiller::CloudMode::Enabled);
    }
}

TEST_F(InitialDataFillerTest, UnusableConfigurationFailsAndCreatesNothing)
{
    // Writing a file inside it makes folder.json a folder: a path that exists but is still no
    // configuration file.
    m_folder.writeFile("folder.json/inside", "x");
    struct ConfigCase
    {
        QString path;
        QString critical;
    };
    // An empty file is found and then fails as JSON, unlike a missing one. The texts are only
    // beginnings, since the parser's own message follows.
    const QList<ConfigCase> cases {
        {m_folder.filePath("missing.json"),
            "Test data filler config not found: \"" + QDir::currentPath() + "\""},
        {m_folder.filePath("folder.json"),
            "Test data filler config not found: \"" + QDir::currentPath() + "\""},
        {m_folder.writeFile("bad.json", "{\"total_number_of_users\": "), "Json parse error: "},
        {m_folder.writeFile("zero.json", ""), "Json parse error: "},
    };
    for (const ConfigCase &testCase : cases) {
        SCOPED_TRACE(testCase.path.toStdString());
        // Cleared for each case so that an earlier error cannot satisfy a later one.
        m_log.clear();
        EXPECT_FALSE(fill(testCase.path));
        test_support::runEventLoopFor(100);
        EXPECT_TRUE(allUsers().isEmpty());
        const QStringList criticals = logLines(QtCriticalMsg);
        ASSERT_FALSE(criticals.isEmpty());
        EXPECT_TRUE(criticals.last().startsWith(testCase.critical)) << criticals.last().toStdString();
    }
}

TEST_F(InitialDataFillerTest, TestDataWithoutAnyFolderEnds)
{
    // No names, no texts, no files: the chain still ends.
    QJsonObject config;
    config.insert("total_number_of_users", 3);
    config.insert("number_of_private_rooms_per_user", 1);
    config.insert("total_number_of_public_rooms", 5);
    config.insert("total_number_of_text_messages", 4);
    config.insert("total_number_of_attachments", 2);
    ASSERT_TRUE(fillAndWait(writeConfig(config)));
    EXPECT_EQ(allUsers().size(), 3);
    // One private room (three accounts, one each, rounded down) and no public room.
    EXPECT_EQ(allRooms().size(), 1);
    // All four messages are made without any text file, and the single private room is the only
    // place for them.
    EXPECT_EQ(allTextMessages().size(), 4);
    EXPECT_TRUE(allAttachments().isEmpty());
    EXPECT_TRUE(m_log.contains(QtCriticalMsg, "No public room names found"));
    // Logged once although four messages are made, whereas each of the two attachments logs its
    // own failure.
    EXPECT_EQ(m_log.linesContaining("Cannot open file for reading:").size(), 1);
    EXPECT_EQ(m_log.linesContaining("Cannot read file:").size(), 2);
}

} // namespace
