/*
 * Exercises StorageImpl on real database files: construction, schema creation and reopening, the
 * gathering of a turn's writes into one transaction, failing commits and id sequences. Writes go
 * through the DAOs of m_storage, while the fixture's second connection or a sqlite3 shell checks
 * what has reached the file. Such a check sees the writes only once finishTurn() has run the event
 * loop or the storage has been destroyed. The recorded transaction statements show how often BEGIN
 * and COMMIT were run.
 */
#include "StorageTestFixture.h"

#include "LocalDataItemDao.h"
#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "SQLiteStatementWrapper.h"
#include "UserDao.h"
#include "UserToRoomRelationDao.h"
#include "exceptions/DataLayerException.h"

#include "SqliteShell.h"

#include "test_support/EventLoopWaiter.h"
#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>

namespace {

using StorageImplTest = StorageTestFixture;

TEST(StorageImplConstructionTest, EmptyPathThrowsAndCreatesNothing)
{
    try {
        // SQLite itself accepts an empty file name and opens a temporary database for it, so the
        // refusal has to come from the constructor.
        StorageImpl storage(QString {});
        FAIL() << "no exception";
    } catch (const DataLayerException &exception) {
        EXPECT_EQ(QString::fromUtf8(exception.what()), "The databaseFilePathName is empty.");
        EXPECT_TRUE(exception.where().startsWith("StorageImpl::StorageImpl:"));
    }
}

TEST(StorageImplConstructionTest, FolderThatCannotBeCreatedThrows)
{
    test_support::TemporaryFolder folder;
    const QString blocker = folder.writeFile("file", "x"); // a file where the folder should be
    try {
        StorageImpl storage(blocker + "/sub/storage.sqlite");
        FAIL() << "no exception";
    } catch (const DataLayerException &exception) {
        EXPECT_EQ(QString::fromUtf8(exception.what()), "Cannot create folder: " + blocker + "/sub");
    }
}

TEST_F(StorageImplTest, CreatesFolderTablesAndIndexesAndReopens)
{
    EXPECT_TRUE(QFileInfo::exists(m_path));
    EXPECT_EQ(storageValue("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(m_storage->databaseFilePathName(), m_path);

    // Lists the schema in rowid order, which is creation order here, without SQLite's internal
    // entries, whose names start with "sqlite_".
    const auto schemaEntries = [this] {
        SQLiteStatementWrapper select(
            "SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid",
            m_storage->database());
        QStringList entries;
        while (select.nextRow()) {
            // Each read moves on to the next column. Reading the type in a statement of its own
            // fixes the order, which the operands of one + expression would not.
            const QString type = select.readString();
            entries.append(type + " " + select.readString());
        }
        return entries;
    };
    const QStringList names = schemaEntries();
    // Tables in creation order, each followed by its indexes (the message and attachment
    // tables stand between the memberships and the local data items).
    const QStringList expected = {"table ID_COUNTER", "table USER", "index IDX_USER_USER_NAME",
        "index IDX_USER_IS_ADMIN", "index IDX_USER_ADMIN_USER_ID", "table USER_PICTURE", "table ROOM",
        "table ROOM_PICTURE", "table USER_TO_ROOM_RELATION", "index IDX_USER_TO_ROOM_RELATION_USER_ID",
        "index IDX_USER_TO_ROOM_RELATION_ROOM_ID", "index IDX_USER_TO_ROOM_RELATION_ROOM_ID_USER_ID",
        "table LOCAL_DATA_ITEM", "index IDX_LOCAL_DATA_ITEM_DATA_TYPE", "table SERVER_PROPERTY",
        "table USER_SESSION_SNAPSHOT"};
    QStringList ours = names;
    // Entries that are not expected are dropped instead of failing the test, but a listed one that
    // is missing or out of order still breaks the comparison.
    ours.removeIf([&](const QString &name) { return !expected.contains(name); });
    EXPECT_EQ(ours, expected) << names.join(", ").toStdString();

    m_storage->userDao()->insertOrReplaceUser(makeUser(m_storage->userDao()->nextUserId(), "ada"));
    // No turn is finished in between: closing the storage commits the user and the id counter, so
    // after reopening ada has id 1 and the next id is 2.
    reopenStorage();
    EXPECT_EQ(m_storage->userDao()->selectUserByUserName("ada").userId(), 1);
    EXPECT_EQ(m_storage->userDao()->nextUserId(), 2);
    // Every CREATE runs again and changes nothing.
    EXPECT_EQ(schemaEntries(), names);
}

// A database written before one of the message table's later indexes existed gains it when the
// storage opens it; nothing else of the schema changes, and the rows are untouched.
TEST_F(StorageImplTest, AnExistingDatabaseGainsTheLaterMessageIndexesOnOpen)
{
    struct Case
    {
        const char *name;
        const char *sql;
    };
    const Case cases[] = {
        {"IDX_TEXT_MESSAGE_ROOM_ID_PARENT_TEXT_MESSAGE_ID",
            "CREATE INDEX IDX_TEXT_MESSAGE_ROOM_ID_PARENT_TEXT_MESSAGE_ID ON TEXT_MESSAGE(ROOM_ID, "
            "PARENT_TEXT_MESSAGE_ID)"},
        {"IDX_TEXT_MESSAGE_ROOM_ID_USER_ID",
            "CREATE INDEX IDX_TEXT_MESSAGE_ROOM_ID_USER_ID ON TEXT_MESSAGE(ROOM_ID, USER_ID)"},
    };
    addUsersAndRooms(1, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString indexSql
            = QStringLiteral("SELECT sql FROM sqlite_schema WHERE name = '%1'").arg(c.name);
        // Closing commits the user that addUsersAndRooms left pending in the first round, and lets
        // go of the file before the shell changes its schema.
        m_storage.reset();
        EXPECT_EQ(sqliteShellQuery(m_path, indexSql), c.sql);
        EXPECT_EQ(sqliteShellQuery(m_path, QStringLiteral("DROP INDEX %1").arg(c.name)), "");
        const QString olderSchema = sqliteShellQuery(m_path, "SELECT group_concat(name) FROM sqlite_schema");

        reopenStorage();
        m_storage.reset();
        EXPECT_FALSE(sqliteShellQuery(m_path, indexSql).isEmpty());
        // The recreated index is appended to the schema table, so "a,b" has to become
        // "a,b,IDX...". Any other entry added, lost or moved would make the lists differ.
        EXPECT_EQ(sqliteShellQuery(m_path, "SELECT group_concat(name) FROM sqlite_schema"),
            olderSchema + "," + c.name);
        EXPECT_EQ(sqliteShellQuery(m_path, "SELECT USER_NAME FROM USER"), "user1");
        reopenStorage();
    }
}

TEST_F(StorageImplTest, TurnWritesBecomeVisibleToOtherConnectionsOnlyAfterTheTurn)
{
    addUsersAndRooms(2, 1);
    // Foreign keys are enforced, so the users and the room have to be written before the
    // memberships that refer to them.
    m_storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(UserToRoomRelation(1, 1, {}));
    m_storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(UserToRoomRelation(2, 1, {}));
    // The storage sees its own writes; nobody else does yet.
    EXPECT_EQ(m_storage->userDao()->selectAllUsers().size(), 2);
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM USER"), 0);
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM USER_TO_ROOM_RELATION"), 0);

    finishTurn();
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM USER"), 2);
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM USER_TO_ROOM_RELATION"), 2);
    // Five writes share one transaction: the first opens it and the others join. Creating the
    // schema leaves no trace here because recording starts after construction.
    EXPECT_EQ(m_transactionStatements, QStringList({"BEGIN TRANSACTION", "COMMIT"}));

    // A turn that only reads runs no transaction statement.
    m_transactionStatements.clear();
    EXPECT_FALSE(m_storage->userDao()->selectUserByUserId(1).isNull());
    EXPECT_EQ(m_storage->userToRoomRelationDao()->selectCoMemberUserIdsByUserId(1), FlatSet<qint64>({1, 2}));
    // A COMMIT would come from the event loop, so the loop gets time to run one before the list is
    // checked.
    test_support::runEventLoopFor(20);
    EXPECT_TRUE(m_transactionStatements.isEmpty());
}

TEST_F(StorageImplTest, DestroyingTheStorageCommitsTheOpenTransaction)
{
    addUsersAndRooms(1, 1);
    // Without an open transaction the destructor would have nothing to commit and the checks below
    // would prove nothing.
    ASSERT_TRUE(m_storage->database()->isInTransaction());
    m_storage.reset();
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM USER"), 1);
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM ROOM"), 1);
    EXPECT_EQ(m_transactionStatements, QStringList({"BEGIN TRANSACTION", "COMMIT"}));
}

TEST_F(StorageImplTest, FailedCommitIsRolledBackAndLaterWritesAreCommitted)
{
    addUsersAndRooms(1, 1);
    finishTurn();

    test_support::LogCapture capture;
    // With the foreign-key check deferred, the membership of a missing user fails only at
    // COMMIT; the other write of that turn goes with it.
    m_storage->userDao()->insertOrReplaceUser(makeUser(2, "user2"));
    // The user write above has already opened the transaction that this setting applies to. Set
    // any later, the membership below would be refused by its own statement instead of at COMMIT.
    m_storage->database()->exec("PRAGMA defer_foreign_keys = ON"); // lasts until the transaction ends
    m_storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(UserToRoomRelation(99, 1, {}));
    finishTurn();
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "constraint failed"));
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM USER"), 1);
    // The storage's own connection must have lost user 2 as well, which shows a rollback and not
    // just a transaction still pending.
    EXPECT_TRUE(m_storage->userDao()->selectUserByUserId(2).isNull());

    m_storage->userDao()->insertOrReplaceUser(makeUser(3, "user3"));
    m_storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(UserToRoomRelation(3, 1, {}));
    finishTurn();
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM USER"), 2);
    // Only the membership of user 3 counts; that of user 99 went with the rollback.
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM USER_TO_ROOM_RELATION"), 1);
    // One each for the setup turn, the failed turn and the last one: after the rollback a new
    // write opens a new transaction.
    EXPECT_EQ(m_transactionStatements.count("BEGIN TRANSACTION"), 3);
}

TEST_F(StorageImplTest, CommitThatFailsAtShutdownIsLoggedAndDoesNotEscapeTheDestructor)
{
    addUsersAndRooms(1, 1);
    finishTurn();
    m_storage->userDao()->insertOrReplaceUser(makeUser(2, "user2"));
    m_storage->database()->exec("PRAGMA defer_foreign_keys = ON");
    m_storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(UserToRoomRelation(99, 1, {}));

    test_support::LogCapture capture;
    m_storage.reset(); // attempts the COMMIT, which fails
    EXPECT_TRUE(capture.contains(QtCriticalMsg, "constraint failed"));
    // The first COMMIT belongs to the setup turn, the second to the destructor: a constraint
    // failure is not tried again at shutdown.
    EXPECT_EQ(m_transactionStatements.count("COMMIT"), 2);
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM USER"), 1);

    reopenStorage();
    EXPECT_EQ(m_storage->userDao()->selectAllUsers().size(), 1);
}

TEST_F(StorageImplTest, FailedStatementKeepsTheTurnsEarlierWrites)
{
    addUsersAndRooms(1, 1);
    // Here the foreign-key check is immediate, so the missing user 7 fails the statement itself.
    // The transaction stays open with user 1 and room 1 in it.
    EXPECT_THROW(
        m_storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(UserToRoomRelation(7, 1, {})),
        DataLayerException);
    finishTurn();
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM USER"), 1);
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM USER_TO_ROOM_RELATION"), 0);
}

TEST_F(StorageImplTest, IdSequencesPerEntityType)
{
    EXPECT_EQ(m_storage->userDao()->nextUserId(), 1);
    EXPECT_EQ(m_storage->userDao()->nextUserId(), 2);
    EXPECT_EQ(m_storage->roomDao()->nextRoomId(), 1);
    EXPECT_EQ(m_storage->localDataItemDao()->nextLocalDataItemId(), 1);
    EXPECT_EQ(m_storage->userDao()->nextUserId(), 3);
    finishTurn();
    // The counter holds the id to hand out next: after user ids 1, 2 and 3 it is 4, and after a
    // single id of another type it is 2.
    EXPECT_EQ(observedValue("SELECT NEXT_ENTITY_ID FROM ID_COUNTER WHERE ENTITY_TYPE = 1"), 4);
    EXPECT_EQ(observedValue("SELECT NEXT_ENTITY_ID FROM ID_COUNTER WHERE ENTITY_TYPE = 2"), 2);
    EXPECT_EQ(observedValue("SELECT NEXT_ENTITY_ID FROM ID_COUNTER WHERE ENTITY_TYPE = 6"), 2);
    // Three types were asked for ids, and there is one row for each.
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM ID_COUNTER"), 3);
}

} // namespace
