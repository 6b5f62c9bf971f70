/*
 * Gives each storage test a StorageImpl in a temporary folder and a second, read-only connection
 * that sees only committed data. A trace on the storage's connection records its transaction
 * statements, and it has to be installed again whenever the storage is reopened. Helpers write
 * sample rows, and finishTurn() runs the event loop until they are committed or rolled back.
 */
#include "StorageTestFixture.h"

#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "SQLiteStatementWrapper.h"
#include "UserDao.h"

#include "test_support/EventLoopWaiter.h"

#include <sqlite3.h>

namespace {

// For SQLITE_TRACE_STMT the third argument is the prepared statement. The text must match exactly,
// so other statements go unrecorded.
int recordTransactionStatement(unsigned, void *context, void *statement, void *)
{
    const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
    if (sql == "BEGIN TRANSACTION" || sql == "COMMIT" || sql == "ROLLBACK")
        static_cast<QStringList *>(context)->append(sql);
    return 0;
}

} // namespace

void StorageTestFixture::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    m_path = m_folder.filePath("data/storage.sqlite");
    m_storage = std::make_unique<StorageImpl>(m_path);
    traceTransactions();
    // A read-only open cannot create the file, so the storage has to come first.
    ASSERT_EQ(
        sqlite3_open_v2(m_path.toUtf8().constData(), &m_observer, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
}

void StorageTestFixture::TearDown()
{
    m_storage.reset();
    sqlite3_close(m_observer);
}

void StorageTestFixture::reopenStorage()
{
    m_storage.reset();
    m_storage = std::make_unique<StorageImpl>(m_path);
    traceTransactions();
}

void StorageTestFixture::traceTransactions()
{
    m_storage->database()->exec("PRAGMA synchronous = OFF"); // tests need no durability
    sqlite3_trace_v2(m_storage->database()->handle(), SQLITE_TRACE_STMT, &recordTransactionStatement,
        &m_transactionStatements);
}

void StorageTestFixture::finishTurn()
{
    ASSERT_TRUE(
        test_support::runEventLoopUntil([this] { return !m_storage->database()->isInTransaction(); }, 30000));
}

qint64 StorageTestFixture::observedValue(const char *sql)
{
    // The result is -2 if the statement cannot be prepared, for example for an unknown table, and
    // -1 if it gives no row.
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(m_observer, sql, -1, &statement, nullptr) != SQLITE_OK)
        return -2;
    qint64 value = -1;
    if (sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    // This also ends the observer's read; left open, it would keep a lock that can hold up the
    // storage's COMMIT.
    sqlite3_finalize(statement);
    return value;
}

// Reads through the storage's own connection, so unlike observedValue() it sees uncommitted
// writes.
qint64 StorageTestFixture::storageValue(const QString &sql)
{
    SQLiteStatementWrapper select(sql, m_storage->database());
    return select.nextRow() ? select.readInt64() : -1;
}

User StorageTestFixture::makeUser(qint64 userId, const QString &userName, bool isAdmin)
{
    UserProperties properties;
    properties.m_firstName = QStringLiteral("Ada");
    properties.m_lastName = QStringLiteral("Lovelace %1").arg(userId);
    properties.setEmailAddress(QStringLiteral("user%1@example.org").arg(userId));
    return User(userId, userName, QStringLiteral("hash-%1").arg(userId), UserStatus::Active, isAdmin,
        properties, 1000 + userId, 2000 + userId);
}

Room StorageTestFixture::makeRoom(qint64 roomId, const QString &roomName)
{
    RoomProperties properties;
    properties.m_autoAddNewUsersToThisRoom = true;
    properties.m_specificRoomPermissions.m_canSendTextMessagesInMainThread = PermissionState::Denied;
    return Room(roomId, RoomType::Public, roomName, properties, 3000 + roomId, 4000 + roomId);
}

// Ids start at 1 on every call, so a second call replaces rows. The writes stay pending until the
// turn ends.
void StorageTestFixture::addUsersAndRooms(int userCount, int roomCount)
{
    for (int id = 1; id <= userCount; ++id)
        m_storage->userDao()->insertOrReplaceUser(makeUser(id, QStringLiteral("user%1").arg(id)));
    for (int id = 1; id <= roomCount; ++id)
        m_storage->roomDao()->insertOrReplaceRoom(makeRoom(id, QStringLiteral("room %1").arg(id)));
}
