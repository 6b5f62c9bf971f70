// Writes of users and memberships through the storage, in turns of 100 writes (one
// transaction per event-loop turn), against plain SQLite running the same statements with
// the same values in the same transactions. The second argument selects the durability:
// 0 keeps SQLite's default (a synchronous commit, as the server runs), 1 switches
// synchronous writes off so that the CPU cost of the layers shows.

#include "RoomDao.h"
#include "SQLiteDatabase.h"
#include "StorageImpl.h"
#include "User.h"
#include "UserDao.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationDao.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

namespace {

// Two benchmarks time one generated stream of writes. writeTurn derives the rows from a turn
// number and hands them to two callbacks, which lead either to the DAOs of StorageImpl or to the
// prepared statements of PlainSqlite. Both runs start from the rows that populate stores in a
// temporary folder, outside the timed loop. A storage turn ends when the event loop has finished
// its transaction, a plain one with COMMIT. The turn counter has to rise with each iteration,
// because the ids of new users come from it.
constexpr int initialUsers = 1000;
constexpr int rooms = 100;
// Each turn: 25 new users, 25 updated users, 25 new memberships, 25 updated memberships.
constexpr int writesPerKind = 25;
constexpr int writesPerTurn = 4 * writesPerKind;

// PlainSqlite::writeUser binds these placeholders by position, 1 for USER_ID up to 8 for
// LAST_MODIFIED_UTC_MILLIS, so a change to the column order has to be made there too.
const char insertOrReplaceUserSql[]
    = "INSERT OR REPLACE INTO USER (USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, PROPERTIES, "
      "CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
const char insertOrReplaceRelationSql[]
    = "INSERT OR REPLACE INTO USER_TO_ROOM_RELATION (USER_ID, ROOM_ID, PROPERTIES) VALUES (?, ?, ?)";

// Creates the application on the first call only, and returns null if one existed already.
// QCoreApplication keeps references to argc and argv, so these are static to outlive it.
QCoreApplication *application()
{
    static int argc = 1;
    static char name[] = "sorbel_benchmarks";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance
        = QCoreApplication::instance() != nullptr ? nullptr : new QCoreApplication(argc, argv);
    return instance;
}

// Two writes of the same user id differ only in lastModifiedUtcMillis: populate passes 0,
// writeTurn the turn number.
User makeStoredUser(qint64 userId, qint64 lastModifiedUtcMillis)
{
    UserProperties properties;
    properties.m_firstName = QStringLiteral("First");
    properties.m_lastName = QStringLiteral("Last %1").arg(userId);
    properties.setEmailAddress(QStringLiteral("user%1@example.org").arg(userId));
    return User(userId, QStringLiteral("user%1").arg(userId), QStringLiteral("password-hash-%1").arg(userId),
        UserStatus::Active, false, properties, 1000, lastModifiedUtcMillis);
}

UserToRoomRelation makeRelation(qint64 userId, qint64 roomId, bool isPinned)
{
    UserToRoomRelationProperties properties;
    properties.m_isPinned = isPinned;
    return UserToRoomRelation(userId, roomId, properties);
}

// The writes of turn number `turn`, handed to one writer of each kind.
template<typename UserWriter, typename RelationWriter>
void writeTurn(qint64 turn, UserWriter writeUser, RelationWriter writeRelation)
{
    // Each turn takes the next 25 ids above the initial users: turn 0 starts at 1001, turn 1 at
    // 1026. A repeated turn number would replace rows instead of inserting them.
    const qint64 firstNewUserId = initialUsers + 1 + turn * writesPerKind;
    for (int i = 0; i < writesPerKind; ++i) {
        writeUser(makeStoredUser(firstNewUserId + i, turn)); // insert
        // Walks through the initial users in steps of 25 and wraps around: turn 0 rewrites ids 1
        // to 25, turn 39 ids 976 to 1000, turn 40 ids 1 to 25 again.
        writeUser(makeStoredUser(1 + (turn * writesPerKind + i) % initialUsers, turn)); // update
        writeRelation(makeRelation(firstNewUserId + i, 1 + i % rooms, false)); // insert
        // The pair exists already, since populate puts each initial user in all rooms. Turn 0 pins
        // user 1 in room 1 up to user 25 in room 25; turn 1 writes users 26 to 50 in the same
        // rooms, unpinned.
        writeRelation(
            makeRelation(1 + (turn * writesPerKind + i) % initialUsers, 1 + i % rooms, turn % 2 == 0));
    }
}

// Stores 100 rooms, 1,000 users and 100,000 memberships, with rooms and users written ahead of the
// memberships that refer to them.
void populate(StorageImpl *storage)
{
    for (int roomId = 1; roomId <= rooms; ++roomId) {
        storage->roomDao()->insertOrReplaceRoom(
            Room(roomId, RoomType::Public, QStringLiteral("room %1").arg(roomId), RoomProperties(), 1, 1));
    }
    for (int userId = 1; userId <= initialUsers; ++userId) {
        storage->userDao()->insertOrReplaceUser(makeStoredUser(userId, 0));
        for (int roomId = 1; roomId <= rooms; ++roomId) {
            storage->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
                makeRelation(userId, roomId, false));
        }
    }
}

// Runs the event loop until the open transaction has ended, so that a timed turn includes its
// commit. Returns at once if none is open.
void endTurn(StorageImpl *storage)
{
    while (storage->database()->isInTransaction())
        QCoreApplication::processEvents();
}

void StorageWriteTurnsOf100(benchmark::State &state)
{
    application();
    const bool synchronousOff = state.range(0) == 1;
    // Declared before the storage and so destroyed after it: the database is closed by the time
    // the folder is removed.
    QTemporaryDir folder;
    StorageImpl storage(folder.filePath("storage.sqlite"));
    // SQLite does not change this setting inside a transaction, so it comes before the first
    // write.
    if (synchronousOff)
        storage.database()->exec("PRAGMA synchronous = OFF");
    populate(&storage);
    endTurn(&storage);

    qint64 turn = 0;
    for (auto _ : state) {
        writeTurn(
            turn++, [&](const User &user) { storage.userDao()->insertOrReplaceUser(user); },
            [&](const UserToRoomRelation &relation) {
                storage.userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(relation);
            });
        endTurn(&storage);
    }
    state.SetItemsProcessed(state.iterations() * writesPerTurn);
}
BENCHMARK(StorageWriteTurnsOf100)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same statements on a bare connection: prepared once, BEGIN, 100 writes, COMMIT.
class PlainSqlite
{
public:
    explicit PlainSqlite(const QString &path)
    {
        // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database.
        sqlite3_open_v2(path.toUtf8().constData(), &m_database, SQLITE_OPEN_READWRITE, nullptr);
        // SQLite keeps this setting per connection, so it does not carry over from the storage
        // that built the file.
        sqlite3_exec(m_database, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        sqlite3_prepare_v3(
            m_database, insertOrReplaceUserSql, -1, SQLITE_PREPARE_PERSISTENT, &m_userStatement, nullptr);
        sqlite3_prepare_v3(m_database, insertOrReplaceRelationSql, -1, SQLITE_PREPARE_PERSISTENT,
            &m_relationStatement, nullptr);
    }
    ~PlainSqlite()
    {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones. Finalizing a null statement does nothing.
        sqlite3_finalize(m_userStatement);
        sqlite3_finalize(m_relationStatement);
        sqlite3_close(m_database);
    }

    // The constructor checks no result codes; a failed prepare leaves its statement null, which
    // shows here.
    bool isValid() const { return m_userStatement != nullptr && m_relationStatement != nullptr; }
    bool exec(const char *sql)
    {
        return sqlite3_exec(m_database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    bool writeUser(const User &user)
    {
        const QByteArray userName = user.userName().toUtf8();
        const QByteArray passwordHash = user.passwordHash().toUtf8();
        const QByteArray properties = user.properties().toByteArray();
        sqlite3_bind_int64(m_userStatement, 1, user.userId());
        // SQLITE_TRANSIENT makes SQLite copy the bytes. Bindings survive a reset, so they would
        // otherwise outlast the local byte arrays.
        sqlite3_bind_text(m_userStatement, 2, userName.constData(), int(userName.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(
            m_userStatement, 3, passwordHash.constData(), int(passwordHash.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(m_userStatement, 4, int(user.status().value()));
        sqlite3_bind_int(m_userStatement, 5, user.isAdmin() ? 1 : 0);
        sqlite3_bind_blob(
            m_userStatement, 6, properties.constData(), int(properties.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(m_userStatement, 7, user.createdUtcMillis());
        sqlite3_bind_int64(m_userStatement, 8, user.lastModifiedUtcMillis());
        return step(m_userStatement);
    }

    bool writeRelation(const UserToRoomRelation &relation)
    {
        const QByteArray properties = relation.properties().toByteArray();
        sqlite3_bind_int64(m_relationStatement, 1, relation.userId());
        sqlite3_bind_int64(m_relationStatement, 2, relation.roomId());
        sqlite3_bind_blob(
            m_relationStatement, 3, properties.constData(), int(properties.size()), SQLITE_TRANSIENT);
        return step(m_relationStatement);
    }

private:
    // The writes return no rows, so SQLITE_DONE means success. The reset also follows a failure,
    // because a statement that has been stepped takes no new bindings until it is reset.
    static bool step(sqlite3_stmt *statement)
    {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    }

    sqlite3 *m_database = nullptr;
    sqlite3_stmt *m_userStatement = nullptr;
    sqlite3_stmt *m_relationStatement = nullptr;
};

void PlainSqliteWriteTurnsOf100(benchmark::State &state)
{
    application();
    const bool synchronousOff = state.range(0) == 1;
    QTemporaryDir folder;
    const QString path = folder.filePath("storage.sqlite");
    {
        // The same schema and starting rows as the storage benchmark.
        StorageImpl storage(path);
        // Speeds up the setup for both arguments. The setting is not stored in the file, so the
        // measured connection below starts with its own default.
        storage.database()->exec("PRAGMA synchronous = OFF");
        populate(&storage);
    }
    PlainSqlite database(path);
    if (!database.isValid() || (synchronousOff && !database.exec("PRAGMA synchronous = OFF"))) {
        state.SkipWithError("cannot open the database");
        return;
    }

    qint64 turn = 0;
    bool ok = true;
    for (auto _ : state) {
        // The &= evaluates its right side even after a failure, so later writes still run, and one
        // failed step is enough to mark the whole run as failed after the loop.
        ok &= database.exec("BEGIN TRANSACTION");
        writeTurn(
            turn++, [&](const User &user) { ok &= database.writeUser(user); },
            [&](const UserToRoomRelation &relation) { ok &= database.writeRelation(relation); });
        ok &= database.exec("COMMIT");
    }
    if (!ok)
        state.SkipWithError("a write failed");
    state.SetItemsProcessed(state.iterations() * writesPerTurn);
}
BENCHMARK(PlainSqliteWriteTurnsOf100)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
