/*
 * Tests the tables for local data items, server properties and session snapshots, mostly through
 * the DAOs and partly with plain SQL. The central rule is that a saved storage cache snapshot is
 * valid only while no other table changes: saving it creates triggers on the other tables, and
 * these delete it on the first write. The session tests cover the stored form of the ids, reading
 * in pages, the indexes and rows whose id cannot be parsed. Some tests drop an index and reopen
 * the storage to check that it is created again.
 */
#include "StorageTestFixture.h"

#include "LocalDataItemDao.h"
#include "SQLiteDatabase.h"
#include "SQLiteStatementWrapper.h"
#include "ServerPropertyDao.h"
#include "UserSessionSnapshotDao.h"
#include "exceptions/DataLayerException.h"

#include "test_support/LogCapture.h"
#include "test_support/QtPrinters.h"

#include <QMap>

#include <sqlite3.h>

#include <functional>
#include <limits>

namespace {

using LocalDataAndSettingsTablesTest = StorageTestFixture;

// Kept apart from the small ids of the other items in these tests, so that saving one of them
// never replaces the snapshot.
constexpr qint64 snapshotId = 1000;

// Writes to each table whose changes invalidate the storage cache's snapshot. Every table of
// the database but LOCAL_DATA_ITEM must have its entry (checked against the schema). The
// prerequisite rows, written before the snapshot is saved, are what the foreign keys ask for.
struct WatchedTableWrites
{
    // Null where the row needs no more than user 1 and room 1, which the test adds itself.
    const char *prerequisiteSql;
    // Runs first and creates the row that the update and the delete then work on.
    const char *insertSql;
    // Has to change exactly one row, since the test compares the number of changed rows with 1.
    const char *updateSql;
    // Takes the inserted row away again; the prerequisite rows stay.
    const char *deleteSql;
};

// OR IGNORE is needed because several tables ask for the same message and nothing removes it in
// between. ATTACHMENT comes first by name and inserts message 1; the two task tables then find it
// in place.
const char messagePrerequisiteSql[]
    = "INSERT OR IGNORE INTO TEXT_MESSAGE VALUES (1, 1, 1, 0, 0, 1, 't', x'', 1, 2)";
// The message stands before the attachment that refers to it. The second task table finds both
// rows and inserts nothing.
const char attachmentPrerequisiteSql[]
    = "INSERT OR IGNORE INTO TEXT_MESSAGE VALUES (1, 1, 1, 0, 0, 1, 't', x'', 1, 2); "
      "INSERT OR IGNORE INTO ATTACHMENT VALUES (1, 1, 1, 1, 'f', 3, x'', x'', 1, 2)";

const QMap<QString, WatchedTableWrites> &watchedTableWrites()
{
    // Built once, on the first call. The session statements have no WHERE clause and still change
    // one row each, because the test that runs them stores no other session.
    static const QMap<QString, WatchedTableWrites> writes = {
        {"ID_COUNTER",
            {nullptr, "INSERT INTO ID_COUNTER VALUES (99, 1)",
                "UPDATE ID_COUNTER SET NEXT_ENTITY_ID = 5 WHERE ENTITY_TYPE = 99",
                "DELETE FROM ID_COUNTER WHERE ENTITY_TYPE = 99"}},
        {"USER",
            {nullptr, "INSERT INTO USER VALUES (50, 'u50', 'h', 0, 0, x'', 1, 2)",
                "UPDATE USER SET IS_ADMIN = 1 WHERE USER_ID = 50", "DELETE FROM USER WHERE USER_ID = 50"}},
        {"USER_PICTURE",
            {nullptr, "INSERT INTO USER_PICTURE VALUES (1, x'00', x'', 1, 2)",
                "UPDATE USER_PICTURE SET LAST_MODIFIED_UTC_MILLIS = 3 WHERE USER_ID = 1",
                "DELETE FROM USER_PICTURE WHERE USER_ID = 1"}},
        {"ROOM",
            {nullptr, "INSERT INTO ROOM VALUES (50, 0, 'r', x'', 1, 2)",
                "UPDATE ROOM SET ROOM_NAME = 's' WHERE ROOM_ID = 50", "DELETE FROM ROOM WHERE ROOM_ID = 50"}},
        {"ROOM_PICTURE",
            {nullptr, "INSERT INTO ROOM_PICTURE VALUES (1, x'00', x'', 1, 2)",
                "UPDATE ROOM_PICTURE SET LAST_MODIFIED_UTC_MILLIS = 3 WHERE ROOM_ID = 1",
                "DELETE FROM ROOM_PICTURE WHERE ROOM_ID = 1"}},
        {"USER_TO_ROOM_RELATION",
            {nullptr, "INSERT INTO USER_TO_ROOM_RELATION VALUES (1, 1, x'')",
                "UPDATE USER_TO_ROOM_RELATION SET PROPERTIES = x'00' WHERE USER_ID = 1",
                "DELETE FROM USER_TO_ROOM_RELATION WHERE USER_ID = 1"}},
        {"TEXT_MESSAGE",
            {nullptr, "INSERT INTO TEXT_MESSAGE VALUES (50, 1, 1, 0, 0, 1, 't', x'', 1, 2)",
                "UPDATE TEXT_MESSAGE SET TEXT_MESSAGE_TEXT = 'u' WHERE TEXT_MESSAGE_ID = 50",
                "DELETE FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID = 50"}},
        {"ATTACHMENT",
            {messagePrerequisiteSql, "INSERT INTO ATTACHMENT VALUES (50, 1, 1, 1, 'f', 3, x'', x'', 1, 2)",
                "UPDATE ATTACHMENT SET ATTACHMENT_STATE = 8 WHERE ATTACHMENT_ID = 50",
                "DELETE FROM ATTACHMENT WHERE ATTACHMENT_ID = 50"}},
        {"ATTACHMENT_UPLOAD_TASK",
            {attachmentPrerequisiteSql, "INSERT INTO ATTACHMENT_UPLOAD_TASK VALUES (1, 'p', 1)",
                "UPDATE ATTACHMENT_UPLOAD_TASK SET STATE = 2 WHERE ATTACHMENT_ID = 1",
                "DELETE FROM ATTACHMENT_UPLOAD_TASK WHERE ATTACHMENT_ID = 1"}},
        {"ATTACHMENT_DOWNLOAD_TASK",
            {attachmentPrerequisiteSql, "INSERT INTO ATTACHMENT_DOWNLOAD_TASK VALUES (1, 'p', 1)",
                "UPDATE ATTACHMENT_DOWNLOAD_TASK SET STATE = 2 WHERE ATTACHMENT_ID = 1",
                "DELETE FROM ATTACHMENT_DOWNLOAD_TASK WHERE ATTACHMENT_ID = 1"}},
        {"SERVER_PROPERTY",
            {nullptr, "INSERT INTO SERVER_PROPERTY VALUES (11, x'01')",
                "UPDATE SERVER_PROPERTY SET DATA = x'02' WHERE TYPE = 11",
                "DELETE FROM SERVER_PROPERTY WHERE TYPE = 11"}},
        {"USER_SESSION_SNAPSHOT",
            {nullptr, "INSERT INTO USER_SESSION_SNAPSHOT VALUES ('ab', 1, x'', 1)",
                "UPDATE USER_SESSION_SNAPSHOT SET LAST_ACCESSED_BY_CLIENT_UTC_MILLIS = 2",
                "DELETE FROM USER_SESSION_SNAPSHOT"}},
    };
    return writes;
}

// Returns one string per row in the order of the query, and an empty list when no row matches.
QStringList stringColumn(SQLiteDatabase *database, const QString &sql)
{
    SQLiteStatementWrapper select(sql, database);
    QStringList values;
    while (select.nextRow())
        values.append(select.readString());
    return values;
}

TEST_F(LocalDataAndSettingsTablesTest, LocalDataItemsRoundTrip)
{
    LocalDataItemDao *dao = m_storage->localDataItemDao();
    EXPECT_EQ(dao->nextLocalDataItemId(), 1);
    EXPECT_TRUE(dao->selectLocalDataItemByLocalDataItemId(1).isNull());

    // The explicit length is required: the data starts with a zero byte, at which a plain C string
    // would end.
    const LocalDataItem first(3, LocalDataItemDataType::TextMessagesReadTimestamps, QByteArray("\0\1", 2));
    const LocalDataItem second(1, LocalDataItemDataType::TextMessagesReadTimestamps, QByteArray());
    const LocalDataItem other(2, LocalDataItemDataType::Undefined, "x");
    dao->insertOrReplaceLocalDataItem(first);
    dao->insertOrReplaceLocalDataItem(second);
    dao->insertOrReplaceLocalDataItem(other);
    EXPECT_EQ(dao->selectLocalDataItemByLocalDataItemId(3), first);

    const auto type = LocalDataItemDataType::TextMessagesReadTimestamps;
    // A limit of -1 means no limit. The result is ordered by item id, so the item with id 1 comes
    // before the one with id 3 although it was saved later.
    EXPECT_EQ(dao->selectLocalDataItemsByDataType(type, -1), QList<LocalDataItem>({second, first}));
    EXPECT_EQ(dao->selectLocalDataItemsByDataType(type, 1), QList<LocalDataItem>({second}));
    EXPECT_TRUE(dao->selectLocalDataItemsByDataType(type, 0).isEmpty());
    // Any negative limit acts like -1, in line with how SQLite treats a negative LIMIT, while 0
    // returns nothing.
    EXPECT_EQ(dao->selectLocalDataItemsByDataType(type, -5).size(), 2);

    dao->deleteLocalDataItemByLocalDataItemId(3);
    EXPECT_TRUE(dao->selectLocalDataItemByLocalDataItemId(3).isNull());
    // Deletes by type, so item 2 with its other type must still be there at the end.
    dao->deleteLocalDataItemsByDataType(type);
    EXPECT_TRUE(dao->selectLocalDataItemsByDataType(type, -1).isEmpty());
    EXPECT_EQ(dao->selectLocalDataItemByLocalDataItemId(2), other);
}

TEST_F(LocalDataAndSettingsTablesTest, SavingAnItemCommitsTheTurnAtOnce)
{
    addUsersAndRooms(1, 0);
    m_storage->localDataItemDao()->insertOrReplaceLocalDataItem(
        LocalDataItem(1, LocalDataItemDataType::TextMessagesReadTimestamps, "t"));
    EXPECT_FALSE(m_storage->database()->isInTransaction());
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM USER"), 1);
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM LOCAL_DATA_ITEM"), 1);
    // A single BEGIN and a single COMMIT: the user row and the item went into the same
    // transaction, and saving the item closed it.
    EXPECT_EQ(m_transactionStatements, QStringList({"BEGIN TRANSACTION", "COMMIT"}));
}

TEST_F(LocalDataAndSettingsTablesTest, EveryWriteToAnotherTableDeletesTheSnapshot)
{
    // The statements in the table of writes refer to user 1 and room 1.
    addUsersAndRooms(1, 1);
    LocalDataItemDao *dao = m_storage->localDataItemDao();
    const LocalDataItem snapshot(snapshotId, LocalDataItemDataType::StorageCache, "snapshot");
    // Saving an item of this type is also what creates the triggers, so it has to come before the
    // trigger checks.
    dao->insertOrReplaceLocalDataItem(snapshot);
    // The number 2 is the stored value of StorageCache, the same one that the trigger text below
    // contains.
    EXPECT_EQ(observedValue("SELECT COUNT(*) FROM LOCAL_DATA_ITEM WHERE DATA_TYPE = 2"), 1);

    // The names come from the schema and not from a fixed list, so a newly added table fails the
    // test until it has an entry in the map.
    const QStringList tables = stringColumn(m_storage->database(),
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name != 'LOCAL_DATA_ITEM' ORDER BY name");
    for (const QString &table : tables)
        EXPECT_TRUE(watchedTableWrites().contains(table)) << "no writes for " << table.toStdString();

    QStringList expectedTriggers;
    for (const QString &table : tables) {
        for (const char *operation : {"DELETE", "INSERT", "UPDATE"})
            expectedTriggers.append("ON_" + table + "_ROW_" + operation);
    }
    // Sorting the tables does not sort the trigger names: ROOM comes before ROOM_PICTURE, but
    // ON_ROOM_PICTURE_ROW_DELETE comes before ON_ROOM_ROW_DELETE.
    expectedTriggers.sort();
    const QStringList triggers = stringColumn(
        m_storage->database(), "SELECT name FROM sqlite_schema WHERE type = 'trigger' ORDER BY name");
    EXPECT_EQ(triggers, expectedTriggers);
    // One trigger is compared word for word, as an example of what all of them should do.
    EXPECT_EQ(stringColumn(
                  m_storage->database(), "SELECT sql FROM sqlite_schema WHERE name = 'ON_USER_ROW_UPDATE'"),
        QStringList(
            {"CREATE TRIGGER ON_USER_ROW_UPDATE AFTER UPDATE ON USER BEGIN DELETE FROM LOCAL_DATA_ITEM "
             "WHERE DATA_TYPE = 2;END"}));

    for (const QString &table : tables) {
        // For a table without an entry, value() returns a struct of null pointers. The checks for
        // null below keep the loop going after the expectation above has already reported the
        // table.
        const WatchedTableWrites writes = watchedTableWrites().value(table);
        if (writes.prerequisiteSql != nullptr)
            m_storage->database()->exec(QString::fromUtf8(writes.prerequisiteSql));
        for (const char *sql : {writes.insertSql, writes.updateSql, writes.deleteSql}) {
            if (sql == nullptr)
                continue;
            // The snapshot is saved anew before each statement, since the one before has just
            // deleted it.
            dao->insertOrReplaceLocalDataItem(snapshot);
            m_storage->database()->exec(QString::fromUtf8(sql));
            // A row trigger does not fire when no row is touched, so the statement must have hit
            // its row for the next check to mean anything. changes() leaves out the rows that a
            // trigger deletes, so the lost snapshot does not raise the number.
            EXPECT_EQ(storageValue("SELECT changes()"), 1) << sql;
            EXPECT_TRUE(dao->selectLocalDataItemByLocalDataItemId(snapshotId).isNull()) << sql;
        }
    }

    // Other local data items leave the snapshot alone; a new local data item id does not.
    dao->insertOrReplaceLocalDataItem(snapshot);
    // The first save inserts item 1 and the second replaces it, so both kinds of write to
    // LOCAL_DATA_ITEM are covered.
    dao->insertOrReplaceLocalDataItem(
        LocalDataItem(1, LocalDataItemDataType::TextMessagesReadTimestamps, "a"));
    dao->insertOrReplaceLocalDataItem(
        LocalDataItem(1, LocalDataItemDataType::TextMessagesReadTimestamps, "b"));
    EXPECT_EQ(dao->selectLocalDataItemByLocalDataItemId(snapshotId), snapshot);
    // Handing out an id moves a counter forward, and ID_COUNTER is one of the watched tables. A
    // caller that needs a new id has to take it before it saves the snapshot.
    dao->nextLocalDataItemId();
    EXPECT_TRUE(dao->selectLocalDataItemByLocalDataItemId(snapshotId).isNull());
}

TEST_F(LocalDataAndSettingsTablesTest, OnlyDeletingSnapshotsByTypeDropsTheTriggers)
{
    LocalDataItemDao *dao = m_storage->localDataItemDao();
    // Queries the schema on each call, so the count follows the steps of the test.
    const auto triggerCount
        = [this] { return storageValue("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'trigger'"); };
    EXPECT_EQ(triggerCount(), 0);
    dao->insertOrReplaceLocalDataItem(LocalDataItem(snapshotId, LocalDataItemDataType::StorageCache, "s"));
    const qint64 armed = triggerCount();
    // Three triggers for each table except LOCAL_DATA_ITEM, whose share is the 3 taken off. With
    // the twelve tables of the map above and LOCAL_DATA_ITEM itself this is 3 * 13 - 3 = 36.
    EXPECT_EQ(armed, 3 * storageValue("SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table'") - 3);
    // Saving a second time must neither fail on the existing triggers nor add to them.
    dao->insertOrReplaceLocalDataItem(LocalDataItem(snapshotId, LocalDataItemDataType::StorageCache, "t"));
    EXPECT_EQ(triggerCount(), armed);

    // Removing the snapshot by its id leaves the triggers in place; they then find nothing to
    // delete.
    dao->deleteLocalDataItemByLocalDataItemId(snapshotId);
    EXPECT_EQ(triggerCount(), armed);
    dao->deleteLocalDataItemsByDataType(LocalDataItemDataType::TextMessagesReadTimestamps);
    EXPECT_EQ(triggerCount(), armed);
    dao->deleteLocalDataItemsByDataType(LocalDataItemDataType::StorageCache);
    EXPECT_EQ(triggerCount(), 0);

    // Without triggers a snapshot survives writes elsewhere.
    m_storage->database()->exec("INSERT INTO ROOM VALUES (1, 0, 'r', x'', 1, 2)");
    // Creates the triggers once more, so that the delete by type has something to drop.
    dao->insertOrReplaceLocalDataItem(LocalDataItem(snapshotId, LocalDataItemDataType::StorageCache, "u"));
    dao->deleteLocalDataItemsByDataType(LocalDataItemDataType::StorageCache);
    // Written with SQL because saving it through the DAO would create the triggers again.
    m_storage->database()->exec("INSERT INTO LOCAL_DATA_ITEM VALUES (5, 2, x'')");
    // Touches the room inserted above. An update without a matching row would prove nothing, as
    // row triggers would not fire for it either.
    m_storage->database()->exec("UPDATE ROOM SET ROOM_NAME = 'x'");
    EXPECT_FALSE(dao->selectLocalDataItemByLocalDataItemId(5).isNull());
}

TEST_F(LocalDataAndSettingsTablesTest, ServerPropertiesRoundTripOnePerType)
{
    ServerPropertyDao *dao = m_storage->serverPropertyDao();
    EXPECT_TRUE(dao->selectServerPropertyByType(ServerPropertyType::ServerId).isNull());

    const ServerProperty serverId = ServerProperty::fromServerId("0123456789abcdef");
    dao->insertOrReplaceServerProperty(serverId);
    GlobalPermissions permissions;
    permissions.m_canCreatePublicRoom = PermissionState::Denied;
    const ServerProperty basic = ServerProperty::fromBasicGlobalPermissions(permissions);
    dao->insertOrReplaceServerProperty(basic);
    EXPECT_EQ(dao->selectServerPropertyByType(ServerPropertyType::ServerId), serverId);
    EXPECT_EQ(dao->selectServerPropertyByType(ServerPropertyType::BasicGlobalPermissions), basic);

    // The same type with another value, which has to replace the first row and not stand beside
    // it.
    const ServerProperty replaced = ServerProperty::fromServerId("fedcba9876543210");
    dao->insertOrReplaceServerProperty(replaced);
    EXPECT_EQ(dao->selectServerPropertyByType(ServerPropertyType::ServerId), replaced);
    // Three writes of two types leave two rows.
    EXPECT_EQ(storageValue("SELECT COUNT(*) FROM SERVER_PROPERTY"), 2);
}

TEST_F(LocalDataAndSettingsTablesTest, SessionSnapshotsRoundTripWithHexadecimalIds)
{
    addUsersAndRooms(1, 0);
    UserSessionSnapshotDao *dao = m_storage->userSessionSnapshotDao();
    EXPECT_TRUE(dao->selectAllUserSessionSnapshots().isEmpty());

    const UserSessionSnapshotProperties properties(
        ClientType::Android, "device", "voip", QByteArray(32, '\x07'), true, UserPushNotificationOptions());
    // Two raw bytes, 0a and ff, which are stored as the four digits 0aff.
    const UserSessionSnapshot first(QByteArray("\x0a\xff", 2), 1, properties, 111);
    const UserSessionSnapshot second(QByteArray(16, '\x01'), 1, UserSessionSnapshotProperties(), 222);
    dao->insertUserSessionSnapshot(first);
    dao->insertUserSessionSnapshot(second);
    // The digits are stored as a blob and not as text. Ordering by row id gives the order of
    // insertion.
    EXPECT_EQ(stringColumn(m_storage->database(),
                  "SELECT USER_SESSION_ID FROM USER_SESSION_SNAPSHOT WHERE typeof(USER_SESSION_ID) = 'blob' "
                  "ORDER BY rowid"),
        QStringList({"0aff", "01010101010101010101010101010101"}));
    // The second session has default properties, and even these are written as a value and not as
    // NULL.
    EXPECT_EQ(storageValue("SELECT COUNT(*) FROM USER_SESSION_SNAPSHOT WHERE PROPERTIES IS NULL"), 0);
    EXPECT_EQ(dao->selectAllUserSessionSnapshots(), QList<UserSessionSnapshot>({first, second}));

    // The first repeats an id that is already stored, and the second names user 9, who does not
    // exist.
    for (const UserSessionSnapshot &bad : {first, UserSessionSnapshot("\x01", 9, properties, 1)}) {
        try {
            dao->insertUserSessionSnapshot(bad);
            ADD_FAILURE() << "no exception";
        } catch (const DataLayerException &exception) {
            EXPECT_STREQ(exception.what(), "constraint failed");
        }
    }

    // The DAO takes the raw bytes of the id, and the conversion to digits is its own business.
    dao->deleteUserSessionSnapshotByUserSessionId(QByteArray("\x0a\xff", 2));
    EXPECT_EQ(dao->selectAllUserSessionSnapshots(), QList<UserSessionSnapshot>({second}));
    dao->deleteAllUserSessionSnapshots();
    EXPECT_TRUE(dao->selectAllUserSessionSnapshots().isEmpty());
}

// A restore walks the rows in pages by row id and reads a user's rows, or one session's row,
// without reading the others: pages follow the row order, an unreadable row is passed by the
// page's last row id, a user's rows come through the index on the user id.
TEST_F(LocalDataAndSettingsTablesTest, SessionSnapshotsAreReadInPagesByUserAndById)
{
    addUsersAndRooms(3, 0);
    UserSessionSnapshotDao *dao = m_storage->userSessionSnapshotDao();
    // Repeats one character four times as the id and uses its code as the access time, so each
    // snapshot differs from the others.
    const auto snapshot = [](char id, qint64 userId) {
        return UserSessionSnapshot(QByteArray(4, id), userId, UserSessionSnapshotProperties(), id);
    };
    const UserSessionSnapshot a = snapshot('a', 1), b = snapshot('b', 2), c = snapshot('c', 1),
                              d = snapshot('d', 2);
    dao->insertUserSessionSnapshot(a);
    dao->insertUserSessionSnapshot(b);
    dao->insertUserSessionSnapshot(c);
    // Places an unreadable row of user 2 between c and d, where it falls at the end of the second
    // page.
    m_storage->database()->exec("INSERT INTO USER_SESSION_SNAPSHOT VALUES ('xyz', 2, x'', 5)");
    dao->insertUserSessionSnapshot(d);
    // The id is converted twice: once to the digits that are stored, and once more because an x''
    // literal spells out the bytes of those digits. Four times 'a' is stored as 61616161 and
    // written here as x'3631363136313631'.
    const auto rowIdOf = [this](const UserSessionSnapshot &s) {
        return storageValue(
            QStringLiteral("SELECT rowid FROM USER_SESSION_SNAPSHOT WHERE USER_SESSION_ID = x'%1'")
                .arg(QString::fromLatin1(s.userSessionId().toHex().toHex())));
    };
    // This id was inserted as text, and SQLite never treats a text and a blob as equal, so it is
    // compared with a text literal.
    const qint64 badRowId
        = storageValue("SELECT rowid FROM USER_SESSION_SNAPSHOT WHERE USER_SESSION_ID = 'xyz'");
    const auto snapshotsOf = [](const QList<UserSessionSnapshotRow> &rows) {
        QList<UserSessionSnapshot> snapshots;
        for (const UserSessionSnapshotRow &row : rows)
            snapshots.append(row.snapshot);
        return snapshots;
    };

    test_support::LogCapture capture;
    // The smallest possible value, so that no row id is left out at the start.
    qint64 lastRowId = std::numeric_limits<qint64>::min();
    QList<QList<UserSessionSnapshot>> pages;
    QList<qint64> lastRowIds;
    for (int i = 0; i < 4; ++i) {
        // lastRowId is both the starting point and the result, which carries the position from one
        // page to the next.
        const QList<UserSessionSnapshotRow> rows
            = dao->selectUserSessionSnapshotPage(lastRowId, 2, &lastRowId, nullptr);
        for (const UserSessionSnapshotRow &row : rows)
            EXPECT_EQ(row.rowId, rowIdOf(row.snapshot));
        pages.append(snapshotsOf(rows));
        lastRowIds.append(lastRowId);
    }
    // The second page reads c and the unreadable row but returns only c. A page shorter than the
    // limit is therefore not the end of the table; d still follows.
    EXPECT_EQ(pages, QList<QList<UserSessionSnapshot>>({{a, b}, {c}, {d}, {}}));
    // The second entry is the unreadable row and not c, so the next page starts behind it. The
    // fourth page finds nothing and leaves the position at d.
    EXPECT_EQ(lastRowIds, QList<qint64>({rowIdOf(b), badRowId, rowIdOf(d), rowIdOf(d)}));

    EXPECT_EQ(snapshotsOf(dao->selectUserSessionSnapshotsByUserId(1, std::numeric_limits<qint64>::min())),
        QList<UserSessionSnapshot>({a, c}));
    // The given row id itself is excluded, so reading on from a returns only c.
    EXPECT_EQ(
        snapshotsOf(dao->selectUserSessionSnapshotsByUserId(1, rowIdOf(a))), QList<UserSessionSnapshot>({c}));
    // The unreadable row also belongs to user 2 and is skipped here as well.
    EXPECT_EQ(
        snapshotsOf(dao->selectUserSessionSnapshotsByUserId(2, rowIdOf(b))), QList<UserSessionSnapshot>({d}));
    EXPECT_TRUE(dao->selectUserSessionSnapshotsByUserId(3, std::numeric_limits<qint64>::min()).isEmpty());
    EXPECT_EQ(dao->selectLastUserSessionSnapshotRowIdOfUser(1), rowIdOf(c));
    EXPECT_EQ(dao->selectLastUserSessionSnapshotRowIdOfUser(2), rowIdOf(d));
    // A user without sessions gives 0 as the last row id.
    EXPECT_EQ(dao->selectLastUserSessionSnapshotRowIdOfUser(3), 0);
    EXPECT_EQ(dao->selectUserSessionSnapshotByUserSessionId(c.userSessionId()), c);
    EXPECT_TRUE(dao->selectUserSessionSnapshotByUserSessionId(QByteArray(4, 'z')).isNull());
    EXPECT_FALSE(capture.contains("xyz"));
}

// The index on the user id is added to a file whose table an older version made, and changes
// nothing else in it: its rows are read as before.
TEST_F(LocalDataAndSettingsTablesTest, TheUserIdIndexOfSessionSnapshotsIsAddedToAnOlderFile)
{
    addUsersAndRooms(1, 0);
    const UserSessionSnapshot stored(QByteArray(4, 'a'), 1, UserSessionSnapshotProperties(), 7);
    m_storage->userSessionSnapshotDao()->insertUserSessionSnapshot(stored);
    // Finds the index by its column and not by its name. The pattern asks for SQL that ends in
    // (USER_ID), which an index on an expression over the session id does not match.
    const char indexCountSql[] = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND "
                                 "tbl_name = 'USER_SESSION_SNAPSHOT' AND sql LIKE '%(USER_ID)'";
    EXPECT_EQ(storageValue(indexCountSql), 1);
    // Brings the file into the state of one that never had the index. The turn is finished before
    // the storage is reopened, so that the drop is done by then.
    m_storage->database()->exec("DROP INDEX IDX_USER_SESSION_SNAPSHOT_USER_ID");
    finishTurn();
    reopenStorage();
    EXPECT_EQ(storageValue(indexCountSql), 1);
    EXPECT_EQ(m_storage->userSessionSnapshotDao()->selectAllUserSessionSnapshots(),
        QList<UserSessionSnapshot>({stored}));
    // The index has exactly one column.
    EXPECT_EQ(storageValue("SELECT COUNT(*) FROM pragma_index_info('IDX_USER_SESSION_SNAPSHOT_USER_ID')"), 1);
}

// A restore reads a row as a session whatever the case of its id's digits and whether they are
// stored as a blob or as text; the lookup and the delete by that session's id reach the row in
// each of these forms without a scan of the table (through the index on the lower-case digits,
// which a file without it gains when it is opened).
TEST_F(LocalDataAndSettingsTablesTest, ASessionsRowIsFoundAndDeletedByItsIdInEveryFormARestoreReads)
{
    addUsersAndRooms(1, 0);
    UserSessionSnapshotDao *dao = m_storage->userSessionSnapshotDao();
    // Other sessions' rows, which a scan would step over.
    for (char other = 'a'; other < 'u'; ++other)
        dao->insertUserSessionSnapshot(UserSessionSnapshot(QByteArray(4, other), 1, {}, 1));
    const QByteArray id = QByteArray::fromHex("ab0123cd");
    // The access time 7 marks the row under test. The other sessions have 1, so the checks and the
    // cleanup can pick it out without using its id.
    const UserSessionSnapshot stored(id, 1, UserSessionSnapshotProperties(), 7);
    // Steps of full table scans in the statements that the operation runs.
    const auto fullScanStepsOf = [this](const std::function<void()> &operation) {
        int steps = 0;
        // SQLite calls this when a statement has finished and passes the statement itself. The 1
        // resets the counter after reading, so a statement that is used again is not counted
        // twice.
        const auto count = [](unsigned, void *context, void *statement, void *) {
            *static_cast<int *>(context) += sqlite3_stmt_status(
                static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
            return 0;
        };
        sqlite3_trace_v2(m_storage->database()->handle(), SQLITE_TRACE_PROFILE, count, &steps);
        operation();
        // The trace has to be removed before the lambda returns, because it holds a pointer to the
        // local variable steps.
        sqlite3_trace_v2(m_storage->database()->handle(), 0, nullptr, nullptr);
        return steps;
    };
    // Inserts the row with the given id literal, then finds and deletes it by the raw id while
    // counting scan steps. It uses the current value of dao, which matters after the reopen below.
    const auto expectFoundAndDeleted = [&](const char *idSql) {
        m_storage->database()->exec(
            QStringLiteral("INSERT INTO USER_SESSION_SNAPSHOT VALUES (%1, 1, x'', 7)").arg(idSql));
        // Lookup and delete are measured together, so a scan in either of them fails the check.
        const int fullScanSteps = fullScanStepsOf([&] {
            EXPECT_TRUE(dao->selectUserSessionSnapshotByUserSessionId(id) == stored)
                << "the row is not found by its id";
            dao->deleteUserSessionSnapshotByUserSessionId(id);
        });
        EXPECT_EQ(fullScanSteps, 0) << "rows of the table stepped over";
        // Counts by user and access time and not by id, so a row that the delete did not recognise
        // still shows up.
        EXPECT_EQ(storageValue("SELECT COUNT(*) FROM USER_SESSION_SNAPSHOT WHERE USER_ID = 1 AND "
                               "LAST_ACCESSED_BY_CLIENT_UTC_MILLIS = 7"),
            0)
            << "rows left by the delete";
        // Gone before the next form, whatever the delete did.
        m_storage->database()->exec(
            "DELETE FROM USER_SESSION_SNAPSHOT WHERE LAST_ACCESSED_BY_CLIENT_UTC_MILLIS = 7");
    };
    struct Form
    {
        const char *name;
        // A complete SQL literal, because its type is part of the case: x'...' stores a blob and
        // '...' a text.
        const char *idSql;
    };
    // The blob literals spell out the characters of the digits: 61 62 30 31 32 33 63 64 is
    // ab0123cd, and 41 and 42 are the capital A and B.
    for (const Form &form :
        {Form {"as written", "x'6162303132336364'"}, Form {"upper case", "x'4142303132334344'"},
            Form {"mixed case", "x'4162303132336344'"}, Form {"text", "'ab0123cd'"},
            Form {"upper-case text", "'AB0123CD'"}, Form {"mixed-case text", "'aB0123Cd'"}}) {
        SCOPED_TRACE(form.name);
        expectFoundAndDeleted(form.idSql);
    }

    m_storage->database()->exec("DROP INDEX IDX_USER_SESSION_SNAPSHOT_LOWER_USER_SESSION_ID");
    finishTurn();
    reopenStorage();
    // The earlier pointer came from the storage before the reopen, so it is fetched again. The
    // helper refers to this variable and follows the change.
    dao = m_storage->userSessionSnapshotDao();
    SCOPED_TRACE("a file without the index, opened again");
    expectFoundAndDeleted("'aB0123Cd'");
}

// A session restored with an empty id would be unusable (and shared by every such row): a row
// whose stored id is not hexadecimal is skipped with a Warning that never shows the id's text.
TEST_F(LocalDataAndSettingsTablesTest, StoredSessionIdThatIsNotHexadecimalIsSkipped)
{
    addUsersAndRooms(2, 0);
    // The first id is the blob of the characters 0aFF and is valid in spite of its mixed case.
    // QByteArray::fromHex passes over characters that are not hex digits, so on its own it would
    // turn xyz into an empty id and zz11 into the single byte 11.
    m_storage->database()->exec(
        "INSERT INTO USER_SESSION_SNAPSHOT VALUES (x'30614646', 1, x'', 5), "
        "('xyz', 1, x'', 6), ('zz11', 2, x'', 7), (x'', 2, x'', 8), ('0a f', 2, x'', 9)");
    test_support::LogCapture capture;
    const QList<UserSessionSnapshot> snapshots
        = m_storage->userSessionSnapshotDao()->selectAllUserSessionSnapshots();
    // Stops the test here on a wrong size, since the next lines access element 0.
    ASSERT_EQ(snapshots.size(), 1);
    EXPECT_EQ(snapshots.at(0).userSessionId(), QByteArray("\x0a\xff", 2));
    EXPECT_EQ(snapshots.at(0).lastAccessedByClientUtcMillis(), 5);

    // In row order, with only the user id and the length to identify a row. The length 0 stands
    // for the empty blob, and '0a f' counts 4 with its space.
    const QStringList expected {
        "Cannot parse userSessionIdHex, the session snapshot is skipped: userId 1 length 3",
        "Cannot parse userSessionIdHex, the session snapshot is skipped: userId 2 length 4",
        "Cannot parse userSessionIdHex, the session snapshot is skipped: userId 2 length 0",
        "Cannot parse userSessionIdHex, the session snapshot is skipped: userId 2 length 4",
    };
    QStringList logged;
    for (const auto &line : capture.linesContaining("userSessionIdHex")) {
        EXPECT_EQ(line.type, QtWarningMsg) << line.text.toStdString();
        logged.append(line.text);
    }
    // Compares the whole list, so a missing line or an additional one for the valid row fails too.
    EXPECT_EQ(logged, expected);
    for (const char *secret : {"xyz", "zz11", "0a f"})
        EXPECT_FALSE(capture.contains(secret)) << secret;
}

} // namespace
