/*
 * Opens a SQLite connection, runs and prepares SQL on it and closes it, turning failing result
 * codes into exceptions, or into a log entry in the destructor. Prepared statements belong to the
 * caller and must be finalized before the connection goes, since sqlite3_close refuses with
 * SQLITE_BUSY while one is left. The two state queries read what the connection itself reports and
 * throw nothing.
 */
#include "SQLiteDatabase.h"

#include "SQLiteKitThrow.h"
#include "SQLiteResult.h"

#include <QDebug>

#include <sqlite3.h>

namespace {
// Read-write, create, serialized threading, private cache, extended result codes.
constexpr int openFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX
    | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_EXRESCODE;
static_assert(openFlags == 0x2050006);
} // namespace

SQLiteDatabase::SQLiteDatabase(const QString &databaseFilePathName, int busyTimeoutMillis)
{
    const QByteArray path = databaseFilePathName.toUtf8();
    const SQLiteResult openResult(sqlite3_open_v2(path.constData(), &m_sqliteConnection, openFlags, nullptr));
    if (openResult.isError()) {
        // SQLite hands out a connection even when opening fails; it must still be closed.
        sqlite3_close(m_sqliteConnection);
        m_sqliteConnection = nullptr;
        SQLITE_KIT_THROW("SQLiteDatabase::SQLiteDatabase",
            openResult.toString() + QStringLiteral("; ") + databaseFilePathName);
    }
    if (m_sqliteConnection == nullptr)
        SQLITE_KIT_THROW("SQLiteDatabase::SQLiteDatabase",
            QStringLiteral("m_sqliteConnection == nullptr; ") + databaseFilePathName);

    // A zero or negative time-out turns waiting off, so a held lock fails the call at once.
    const SQLiteResult busyResult(sqlite3_busy_timeout(m_sqliteConnection, busyTimeoutMillis));
    if (busyResult.isError()) {
        // The destructor does not run for an object whose constructor throws, so the open
        // connection is closed here.
        sqlite3_close(m_sqliteConnection);
        m_sqliteConnection = nullptr;
        SQLITE_KIT_THROW("SQLiteDatabase::SQLiteDatabase", busyResult.toString());
    }
}

SQLiteDatabase::~SQLiteDatabase()
{
    if (m_sqliteConnection == nullptr)
        return;
    const SQLiteResult result(sqlite3_close(m_sqliteConnection));
    if (result.isError())
        qCritical() << result.toString();
}

void SQLiteDatabase::exec(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    // Statements run one after another up to the first that fails; outside a transaction, those
    // before it keep their effect.
    const SQLiteResult result(sqlite3_exec(m_sqliteConnection, text.constData(), nullptr, nullptr, nullptr));
    if (result.isError())
        SQLITE_KIT_THROW("SQLiteDatabase::exec", result.toString() + QStringLiteral("; ") + sql);
}

sqlite3_stmt *SQLiteDatabase::prepareStmt(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    // The length is in UTF-8 bytes, not characters. With no tail pointer, SQL after the first
    // statement is ignored.
    const SQLiteResult result(sqlite3_prepare_v3(m_sqliteConnection, text.constData(), int(text.size()),
        SQLITE_PREPARE_PERSISTENT, &statement, nullptr));
    if (result.isError()) {
        sqlite3_finalize(statement);
        SQLITE_KIT_THROW("SQLiteDatabase::prepareStmt", result.toString() + QStringLiteral("; ") + sql);
    }
    // SQL that is empty or only a comment prepares without an error but yields no statement.
    if (statement == nullptr)
        SQLITE_KIT_THROW("SQLiteDatabase::prepareStmt", QStringLiteral("sqlStatement == nullptr; ") + sql);
    return statement;
}

bool SQLiteDatabase::isInTransaction() const
{
    return m_sqliteConnection != nullptr && sqlite3_get_autocommit(m_sqliteConnection) == 0;
}

bool SQLiteDatabase::lastErrorIsBusy() const
{
    if (m_sqliteConnection == nullptr)
        return false;
    // The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT, 517, gives 517 &
    // 0xff = 5, SQLITE_BUSY. Ask right after the failure, as a later call on the connection
    // replaces the code.
    const int primaryCode = sqlite3_extended_errcode(m_sqliteConnection) & 0xff;
    return primaryCode == SQLITE_BUSY || primaryCode == SQLITE_LOCKED;
}
