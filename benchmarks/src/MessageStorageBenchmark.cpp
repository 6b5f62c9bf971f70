// The text-message table at scale: one room with 1,000,000 messages (a top-level message
// followed by nine discussion messages, over and over), read by user 2 throughout and by
// user 1 except for the newest 1,000 messages. Measured: inserting in turns of 100 messages
// (one transaction per event-loop turn, each message with a new id from the counter) against
// plain SQLite running the same statements in the same transactions; a page of 50 at the
// newest end and in the middle; a discussion page in the middle, beside plain SQLite with the
// plan it had before the room-and-parent index (the room's index, walked to the end of the
// room); the newest top-level message, beside plain SQLite letting the planner pick the
// room-and-parent index for it; the checksum pages of the room; the unread summary of one
// user; and the query plans of these statements, which must all go through an index.
//
// The room is built once, on first use, in a temporary folder. The insert benchmarks add to
// it, so they come last: the reads see exactly 1,000,000 messages.

#include "BenchmarkSupport.h"
#include "SQLiteDatabase.h"
#include "SQLiteStatementWrapper.h"
#include "TextMessage.h"
#include "impl/DaoContext.h"
#include "impl/IdCounter.h"
#include "impl/StatementCache.h"
#include "impl/TextMessageDaoImpl.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <memory>

namespace {

constexpr qint64 bigRoomId = 1;
constexpr qint64 storedMessagesInRoom = 1'000'000;
constexpr qint64 storedUnreadByUserOne = 1'000;
constexpr int messagesPerTurn = 100;
constexpr int storedPageSize = 50;

const char selectNextIdSql[] = "SELECT NEXT_ENTITY_ID FROM ID_COUNTER WHERE ENTITY_TYPE = ?";
const char updateNextIdSql[] = "UPDATE ID_COUNTER SET NEXT_ENTITY_ID = ? WHERE ENTITY_TYPE = ?";
const char insertTextMessageSql[] = "INSERT INTO TEXT_MESSAGE (TEXT_MESSAGE_ID, USER_ID, ROOM_ID, "
                                    "PARENT_TEXT_MESSAGE_ID, TEXT_MESSAGE_TYPE, "
                                    "TEXT_MARKUP_TYPE, TEXT_MESSAGE_TEXT, PROPERTIES, CREATED_UTC_MILLIS, "
                                    "LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, "
                                    "?, ?, ?, ?, ?, ?, ?, ?)";

using benchmark_support::ensureApplication;

// Message n of the room: every tenth message starts a discussion that the next nine answer.
TextMessage makeStoredMessage(qint64 textMessageId, qint64 sequenceNumber)
{
    const qint64 parentTextMessageId = sequenceNumber % 10 == 0 ? 0 : textMessageId - sequenceNumber % 10;
    TextMessageProperties properties;
    properties.m_textMessageReadTimestamps.insert(2, 1'000'000 + sequenceNumber);
    if (sequenceNumber < storedMessagesInRoom - storedUnreadByUserOne)
        properties.m_textMessageReadTimestamps.insert(1, 1'000'000 + sequenceNumber);
    const qint64 createdUtcMillis = 1'700'000'000'000 + sequenceNumber * 1000;
    return TextMessage(textMessageId, 1 + sequenceNumber % 3, bigRoomId, parentTextMessageId,
        TextMessageType::Regular, TextMarkupType::TextMarkdown,
        QStringLiteral("Message number %1 of the room, with a few words of text.").arg(sequenceNumber),
        properties, createdUtcMillis, createdUtcMillis);
}

// The storage stack over the database of the big room, built once.
class BigRoom
{
public:
    static BigRoom &instance()
    {
        static BigRoom room;
        return room;
    }

    storage_impl::TextMessageDaoImpl *dao() { return m_textMessageDao.get(); }
    storage_impl::DaoContext *context() { return m_daoContext.get(); }
    SQLiteDatabase *database() { return m_database.get(); }
    QString path() const { return m_folder.filePath("storage.sqlite"); }
    qint64 firstTextMessageId() const { return m_firstTextMessageId; }
    qint64 middleTextMessageId() const { return m_firstTextMessageId + storedMessagesInRoom / 2; }
    qint64 nextSequenceNumber() { return m_nextSequenceNumber++; }

private:
    BigRoom()
    {
        ensureApplication();
        m_database = std::make_unique<SQLiteDatabase>(path());
        m_database->exec("PRAGMA foreign_keys = ON");
        m_statementCache = std::make_unique<storage_impl::StatementCache>(m_database.get());
        m_idCounter = std::make_unique<storage_impl::IdCounter>(m_statementCache.get());
        m_daoContext = std::make_unique<storage_impl::DaoContext>(m_statementCache.get(), m_idCounter.get());
        m_database->exec(
            "CREATE TABLE IF NOT EXISTS USER (USER_ID INTEGER PRIMARY KEY, USER_NAME TEXT UNIQUE NOT "
            "NULL, PASSWORD_HASH TEXT NOT NULL, ACCOUNT_STATUS INTEGER NOT NULL, IS_ADMIN INTEGER NOT "
            "NULL, PROPERTIES BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS "
            "INTEGER NOT NULL)");
        m_database->exec(
            "CREATE TABLE IF NOT EXISTS ROOM (ROOM_ID INTEGER PRIMARY KEY, ROOM_TYPE INTEGER NOT "
            "NULL, ROOM_NAME TEXT, PROPERTIES BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, "
            "LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL)");
        m_database->exec(
            "CREATE TABLE IF NOT EXISTS USER_TO_ROOM_RELATION (USER_ID INTEGER NOT NULL, ROOM_ID "
            "INTEGER NOT NULL, PROPERTIES BLOB, PRIMARY KEY (USER_ID, ROOM_ID), FOREIGN KEY "
            "(USER_ID) REFERENCES USER (USER_ID), FOREIGN KEY (ROOM_ID) REFERENCES ROOM (ROOM_ID))");
        m_database->exec("CREATE INDEX IF NOT EXISTS IDX_USER_TO_ROOM_RELATION_USER_ID ON "
                         "USER_TO_ROOM_RELATION(USER_ID)");
        m_database->exec("CREATE INDEX IF NOT EXISTS IDX_USER_TO_ROOM_RELATION_ROOM_ID ON "
                         "USER_TO_ROOM_RELATION(ROOM_ID)");
        m_textMessageDao = std::make_unique<storage_impl::TextMessageDaoImpl>(m_daoContext.get());

        m_database->exec("BEGIN TRANSACTION");
        for (int userId = 1; userId <= 3; ++userId) {
            m_database->exec(QStringLiteral("INSERT INTO USER VALUES (%1, 'user%1', 'hash', 0, 0, x'', 1, 1)")
                                 .arg(userId));
        }
        m_database->exec(
            "INSERT INTO ROOM VALUES (1, 1, 'big room', x'', 1, 1), (2, 1, 'small room', x'', 1, 1)");
        m_database->exec("INSERT INTO USER_TO_ROOM_RELATION VALUES (1, 1, x''), (2, 1, x''), (1, 2, x'')");
        m_database->exec("COMMIT");
        // Turns of 10,000 messages keep the build to a few seconds.
        for (qint64 sequenceNumber = 0; sequenceNumber < storedMessagesInRoom; ++sequenceNumber) {
            const qint64 textMessageId = m_textMessageDao->nextTextMessageId();
            if (sequenceNumber == 0)
                m_firstTextMessageId = textMessageId;
            m_textMessageDao->insertTextMessage(makeStoredMessage(textMessageId, sequenceNumber));
            if (sequenceNumber % 10'000 == 9'999)
                m_daoContext->flush();
        }
        m_daoContext->flush();
        m_nextSequenceNumber = storedMessagesInRoom;
    }

    QTemporaryDir m_folder;
    std::unique_ptr<SQLiteDatabase> m_database;
    std::unique_ptr<storage_impl::StatementCache> m_statementCache;
    std::unique_ptr<storage_impl::IdCounter> m_idCounter;
    std::unique_ptr<storage_impl::DaoContext> m_daoContext;
    std::unique_ptr<storage_impl::TextMessageDaoImpl> m_textMessageDao;
    qint64 m_firstTextMessageId = 0;
    qint64 m_nextSequenceNumber = 0;
};

// The newest 50 messages of the room, top-level and discussion alike, as a client that
// opens the room asks for them.
void MessageStorageNewestPageOf50(benchmark::State &state)
{
    BigRoom &room = BigRoom::instance();
    for (auto _ : state) {
        const TextMessageSet page = room.dao()->selectTextMessagesNewerThan(bigRoomId, 0, storedPageSize);
        if (page.size() != storedPageSize)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(MessageStorageNewestPageOf50)->Unit(benchmark::kMicrosecond);

// Paging through the middle of the history: the 50 top-level messages before and after a
// top-level message half-way up the room.
void MessageStorageMiddlePagesOf50(benchmark::State &state)
{
    BigRoom &room = BigRoom::instance();
    const qint64 middle = room.middleTextMessageId();
    for (auto _ : state) {
        const TextMessageSet before
            = room.dao()->selectDiscussionTextMessagesBefore(bigRoomId, 0, middle, storedPageSize);
        const TextMessageSet after
            = room.dao()->selectDiscussionTextMessagesAfter(bigRoomId, 0, middle, storedPageSize);
        if (before.size() != storedPageSize || after.size() != storedPageSize)
            state.SkipWithError("wrong page size");
        benchmark::DoNotOptimize(after);
    }
}
BENCHMARK(MessageStorageMiddlePagesOf50)->Unit(benchmark::kMicrosecond);

// The first page of the nine-message discussion under that middle message, found through the
// room-and-parent index.
void MessageStorageDiscussionPageInTheMiddle(benchmark::State &state)
{
    BigRoom &room = BigRoom::instance();
    const qint64 middle = room.middleTextMessageId();
    for (auto _ : state) {
        const TextMessageSet discussion
            = room.dao()->selectDiscussionTextMessagesAfter(bigRoomId, middle, middle, storedPageSize);
        if (discussion.size() != 9)
            state.SkipWithError("wrong page size");
        benchmark::DoNotOptimize(discussion);
    }
}
BENCHMARK(MessageStorageDiscussionPageInTheMiddle)->Unit(benchmark::kMicrosecond);

// Plain SQLite steps a statement on a bare read-only connection, reading every column of every
// row, as often as the benchmark runs.
void runPlainSqliteStatement(
    benchmark::State &state, const char *sql, const QList<qint64> &parameters, qint64 expectedRows)
{
    BigRoom &room = BigRoom::instance();
    sqlite3 *database = nullptr;
    sqlite3_stmt *statement = nullptr;
    sqlite3_open_v2(room.path().toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr);
    if (sqlite3_prepare_v3(database, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(database));
        sqlite3_close(database);
        return;
    }
    for (auto _ : state) {
        for (int index = 0; index < parameters.size(); ++index)
            sqlite3_bind_int64(statement, index + 1, parameters.at(index));
        qint64 rows = 0;
        qint64 sum = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                sum += sqlite3_column_bytes(statement, column) + sqlite3_column_int64(statement, column);
        }
        sqlite3_reset(statement);
        if (rows != expectedRows)
            state.SkipWithError("wrong number of rows");
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
}

// The discussion page above on plain SQLite: argument 0 forces the room's index, which is the
// plan the statement had before the room-and-parent index existed; 1 is the statement as the
// storage runs it (the planner takes the new index), the baseline of the storage's own cost.
void PlainSqliteDiscussionPageInTheMiddle(benchmark::State &state)
{
    const qint64 middle = BigRoom::instance().middleTextMessageId();
    runPlainSqliteStatement(state,
        state.range(0) == 0
            ? "SELECT * FROM TEXT_MESSAGE INDEXED BY IDX_TEXT_MESSAGE_ROOM_ID WHERE TEXT_MESSAGE_ID > ? AND "
              "ROOM_ID = ? AND PARENT_TEXT_MESSAGE_ID = ? ORDER BY TEXT_MESSAGE_ID ASC LIMIT ?"
            : "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID > ? AND ROOM_ID = ? AND "
              "PARENT_TEXT_MESSAGE_ID = ? ORDER BY TEXT_MESSAGE_ID ASC LIMIT ?",
        {middle, bigRoomId, middle, storedPageSize}, 9);
}
BENCHMARK(PlainSqliteDiscussionPageInTheMiddle)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The room's newest top-level message. The storage keeps the parent test off the
// room-and-parent index, so the room's index is walked from the newest row.
void MessageStorageLastTopLevelMessage(benchmark::State &state)
{
    BigRoom &room = BigRoom::instance();
    for (auto _ : state) {
        const TextMessage textMessage = room.dao()->selectLastTopLevelTextMessageByRoomId(bigRoomId);
        if (textMessage.isNull() || textMessage.isDiscussionTextMessage())
            state.SkipWithError("no top-level message");
        benchmark::DoNotOptimize(textMessage);
    }
}
BENCHMARK(MessageStorageLastTopLevelMessage)->Unit(benchmark::kMicrosecond);

// The same on plain SQLite: argument 0 without the unary plus (the planner takes the
// room-and-parent index, reads every top-level message of the room and sorts them), 1 as the
// storage runs it.
void PlainSqliteLastTopLevelMessage(benchmark::State &state)
{
    runPlainSqliteStatement(state,
        state.range(0) == 0
            ? "SELECT * FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND PARENT_TEXT_MESSAGE_ID < 1 ORDER "
              "BY TEXT_MESSAGE_ID DESC LIMIT 1"
            : "SELECT * FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND +PARENT_TEXT_MESSAGE_ID < 1 "
              "ORDER BY TEXT_MESSAGE_ID DESC LIMIT 1",
        {bigRoomId}, 1);
}
BENCHMARK(PlainSqliteLastTopLevelMessage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The summary checksum over all pages of 50 (the whole room's id-to-last-modified map), and
// the id-to-last-modified map of one page in the middle.
void MessageStorageSummaryChecksumOfTheRoom(benchmark::State &state)
{
    BigRoom &room = BigRoom::instance();
    for (auto _ : state)
        benchmark::DoNotOptimize(room.dao()->selectTextMessageSummaryChecksumByRoomId(bigRoomId, storedPageSize));
}
BENCHMARK(MessageStorageSummaryChecksumOfTheRoom)->Unit(benchmark::kMillisecond);

void MessageStorageChecksumPageInTheMiddle(benchmark::State &state)
{
    BigRoom &room = BigRoom::instance();
    const qint64 middle = room.middleTextMessageId();
    const EntityIdRange range(middle, middle + storedPageSize - 1);
    for (auto _ : state) {
        const EntityIdToLastModifiedMap map
            = room.dao()->selectTextMessageIdToLastModifiedMapByRoomIdAndIdRange(bigRoomId, range);
        if (map.size() != storedPageSize)
            state.SkipWithError("wrong page size");
        benchmark::DoNotOptimize(map.toEntityPages(storedPageSize).summaryChecksum());
    }
}
BENCHMARK(MessageStorageChecksumPageInTheMiddle)->Unit(benchmark::kMicrosecond);

// User 1 is a member of the big room and of a small one; every message's read timestamps
// are looked at.
void MessageStorageUnreadSummaryOfOneUser(benchmark::State &state)
{
    BigRoom &room = BigRoom::instance();
    for (auto _ : state) {
        const UnreadTextMessagesSummary summary = room.dao()->selectTextMessagePropertiesInRoomsOfUserId(1);
        if (summary.unreadTextMessageCount(bigRoomId) < storedUnreadByUserOne)
            state.SkipWithError("too few unread messages");
        benchmark::DoNotOptimize(summary);
    }
}
BENCHMARK(MessageStorageUnreadSummaryOfOneUser)->Unit(benchmark::kMillisecond);

// The two full-room statements alone, on a bare connection: every row stepped and its
// columns fetched, nothing decoded. The difference to the two benchmarks above is the cost
// of building the map and the page checksums, and of decoding the read timestamps.
void PlainSqliteFullRoomStatements(benchmark::State &state)
{
    BigRoom &room = BigRoom::instance();
    const char *const sql = state.range(0) == 0
        ? "SELECT TEXT_MESSAGE_ID, LAST_MODIFIED_UTC_MILLIS FROM TEXT_MESSAGE WHERE ROOM_ID = ? ORDER BY "
          "TEXT_MESSAGE_ID DESC"
        : "SELECT TEXT_MESSAGE_ID, ROOM_ID, PROPERTIES FROM TEXT_MESSAGE WHERE ROOM_ID IN (SELECT ROOM_ID "
          "FROM "
          "USER_TO_ROOM_RELATION WHERE USER_ID = ?) ORDER BY TEXT_MESSAGE_ID ASC";
    sqlite3 *database = nullptr;
    sqlite3_stmt *statement = nullptr;
    sqlite3_open_v2(room.path().toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_prepare_v3(database, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    for (auto _ : state) {
        sqlite3_bind_int64(statement, 1, 1);
        qint64 rows = 0;
        qint64 sum = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            sum += sqlite3_column_int64(statement, 0) + sqlite3_column_int64(statement, 1);
            if (state.range(0) == 1)
                sum += sqlite3_column_bytes(statement, 2) + (sqlite3_column_blob(statement, 2) != nullptr);
        }
        sqlite3_reset(statement);
        if (rows < storedMessagesInRoom)
            state.SkipWithError("rows missing");
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
}
BENCHMARK(PlainSqliteFullRoomStatements)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The plans of the statements measured above, on the big room: none may scan the message
// table; the label lists each statement's plan.
void MessageStorageQueryPlans(benchmark::State &state)
{
    BigRoom &room = BigRoom::instance();
    const QString statements[] = {
        insertTextMessageSql,
        "SELECT * FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND TEXT_MESSAGE_ID > ? ORDER BY TEXT_MESSAGE_ID DESC "
        "LIMIT ?",
        "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID < ? AND ROOM_ID = ? AND PARENT_TEXT_MESSAGE_ID = ? "
        "ORDER "
        "BY TEXT_MESSAGE_ID DESC LIMIT ?",
        "SELECT * FROM TEXT_MESSAGE WHERE TEXT_MESSAGE_ID > ? AND ROOM_ID = ? AND PARENT_TEXT_MESSAGE_ID = ? "
        "ORDER "
        "BY TEXT_MESSAGE_ID ASC LIMIT ?",
        "SELECT TEXT_MESSAGE_ID, LAST_MODIFIED_UTC_MILLIS FROM TEXT_MESSAGE WHERE ROOM_ID = ? ORDER BY "
        "TEXT_MESSAGE_ID DESC",
        "SELECT TEXT_MESSAGE_ID, LAST_MODIFIED_UTC_MILLIS FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND ? <= "
        "TEXT_MESSAGE_ID AND TEXT_MESSAGE_ID <= ? ORDER BY TEXT_MESSAGE_ID ASC",
        "SELECT TEXT_MESSAGE_ID, ROOM_ID, PROPERTIES FROM TEXT_MESSAGE WHERE ROOM_ID IN (SELECT ROOM_ID FROM "
        "USER_TO_ROOM_RELATION WHERE USER_ID = ?) ORDER BY TEXT_MESSAGE_ID ASC",
        "SELECT * FROM TEXT_MESSAGE WHERE ROOM_ID = ? AND +PARENT_TEXT_MESSAGE_ID < 1 ORDER BY "
        "TEXT_MESSAGE_ID "
        "DESC LIMIT 1",
    };
    QStringList plans;
    bool fullScan = false;
    for (auto _ : state) {
        plans.clear();
        for (const QString &sql : statements) {
            SQLiteStatementWrapper plan("EXPLAIN QUERY PLAN " + sql, room.database());
            QStringList details;
            while (plan.nextRow()) {
                plan.readInt();
                plan.readInt();
                plan.readInt();
                details.append(plan.readString());
                fullScan |= details.last().startsWith("SCAN TEXT_MESSAGE");
            }
            plans.append(details.isEmpty() ? QStringLiteral("(no plan)") : details.join(" + "));
        }
    }
    state.SetLabel(plans.join(" | ").toStdString());
    if (fullScan)
        state.SkipWithError("a statement scans the whole message table");
}
BENCHMARK(MessageStorageQueryPlans)->Iterations(1);

// Argument 0 keeps SQLite's synchronous commit, as the server runs; 1 switches it off so
// that the cost of the layers above SQLite shows.
void setSynchronous(SQLiteDatabase *database, const benchmark::State &state)
{
    database->exec(state.range(0) == 1 ? "PRAGMA synchronous = OFF" : "PRAGMA synchronous = FULL");
}

void MessageStorageInsertTurnsOf100(benchmark::State &state)
{
    BigRoom &room = BigRoom::instance();
    setSynchronous(room.database(), state);
    for (auto _ : state) {
        for (int i = 0; i < messagesPerTurn; ++i) {
            const qint64 textMessageId = room.dao()->nextTextMessageId();
            room.dao()->insertTextMessage(makeStoredMessage(textMessageId, room.nextSequenceNumber()));
        }
        // The end of the event-loop turn.
        room.context()->flush();
    }
    state.SetItemsProcessed(state.iterations() * messagesPerTurn);
}
BENCHMARK(MessageStorageInsertTurnsOf100)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same statements on a second, bare connection to the same database: prepared once,
// BEGIN, 100 times the id counter's SELECT and UPDATE and the INSERT, COMMIT.
class PlainSqliteMessageWriter
{
public:
    explicit PlainSqliteMessageWriter(const QString &path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &m_database, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(m_database, 10'000);
        sqlite3_exec(m_database, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
        for (const auto &[sql, statement] : {std::pair {selectNextIdSql, &m_selectNextId},
                 std::pair {updateNextIdSql, &m_updateNextId}, std::pair {insertTextMessageSql, &m_insert}}) {
            sqlite3_prepare_v3(m_database, sql, -1, SQLITE_PREPARE_PERSISTENT, statement, nullptr);
        }
    }
    ~PlainSqliteMessageWriter()
    {
        sqlite3_finalize(m_selectNextId);
        sqlite3_finalize(m_updateNextId);
        sqlite3_finalize(m_insert);
        sqlite3_close(m_database);
    }

    bool isValid() const
    {
        return m_selectNextId != nullptr && m_updateNextId != nullptr && m_insert != nullptr;
    }
    bool exec(const char *sql)
    {
        return sqlite3_exec(m_database, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

    qint64 nextTextMessageId()
    {
        const int textMessageType = 3;
        sqlite3_bind_int(m_selectNextId, 1, textMessageType);
        qint64 nextId = -1;
        if (sqlite3_step(m_selectNextId) == SQLITE_ROW)
            nextId = sqlite3_column_int64(m_selectNextId, 0);
        sqlite3_reset(m_selectNextId);
        sqlite3_bind_int64(m_updateNextId, 1, nextId + 1);
        sqlite3_bind_int(m_updateNextId, 2, textMessageType);
        return step(m_updateNextId) ? nextId : -1;
    }

    bool insert(const TextMessage &textMessage)
    {
        const QByteArray text = textMessage.text().toUtf8();
        const QByteArray properties = textMessage.properties().toByteArray();
        sqlite3_bind_int64(m_insert, 1, textMessage.textMessageId());
        sqlite3_bind_int64(m_insert, 2, textMessage.userId());
        sqlite3_bind_int64(m_insert, 3, textMessage.roomId());
        sqlite3_bind_int64(m_insert, 4, textMessage.parentTextMessageId());
        sqlite3_bind_int(m_insert, 5, int(textMessage.textMessageType().value()));
        sqlite3_bind_int(m_insert, 6, int(textMessage.textMarkupType().value()));
        sqlite3_bind_blob(m_insert, 7, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(m_insert, 8, properties.constData(), int(properties.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(m_insert, 9, textMessage.createdUtcMillis());
        sqlite3_bind_int64(m_insert, 10, textMessage.lastModifiedUtcMillis());
        return step(m_insert);
    }

private:
    static bool step(sqlite3_stmt *statement)
    {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        return done;
    }

    sqlite3 *m_database = nullptr;
    sqlite3_stmt *m_selectNextId = nullptr;
    sqlite3_stmt *m_updateNextId = nullptr;
    sqlite3_stmt *m_insert = nullptr;
};

void PlainSqliteMessageInsertTurnsOf100(benchmark::State &state)
{
    BigRoom &room = BigRoom::instance();
    PlainSqliteMessageWriter writer(room.path());
    if (!writer.isValid()
        || !writer.exec(state.range(0) == 1 ? "PRAGMA synchronous = OFF" : "PRAGMA synchronous = FULL")) {
        state.SkipWithError("cannot open the database");
        return;
    }
    bool ok = true;
    for (auto _ : state) {
        ok &= writer.exec("BEGIN TRANSACTION");
        for (int i = 0; i < messagesPerTurn; ++i) {
            const qint64 textMessageId = writer.nextTextMessageId();
            ok &= textMessageId > 0 && writer.insert(makeStoredMessage(textMessageId, room.nextSequenceNumber()));
        }
        ok &= writer.exec("COMMIT");
    }
    if (!ok)
        state.SkipWithError("a write failed");
    state.SetItemsProcessed(state.iterations() * messagesPerTurn);
}
BENCHMARK(PlainSqliteMessageInsertTurnsOf100)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
