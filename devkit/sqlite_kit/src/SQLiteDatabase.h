#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// One connection to one database file, opened in serialized mode. A call that meets a lock held
// by another connection waits for it up to the busy time-out, then fails with "database is
// locked". Every failing call throws DataLayerException; the destructor never throws.
class SQLiteDatabase
{
public:
    // About one second: long enough for another connection's commit, short enough that a
    // process holding a lock (an operator's shell, a backup) never freezes the caller for long.
    static constexpr int DefaultBusyTimeoutMillis = 1000;

    explicit SQLiteDatabase(
        const QString &databaseFilePathName, int busyTimeoutMillis = DefaultBusyTimeoutMillis);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase &) = delete;
    SQLiteDatabase &operator=(const SQLiteDatabase &) = delete;

    // Runs one or more statements without reading results (schema, pragmas, transactions).
    void exec(const QString &sql);
    // Prepares one statement; the caller owns the returned handle.
    sqlite3_stmt *prepareStmt(const QString &sql);
    // Whether the connection is inside an explicit transaction, as SQLite reports it.
    bool isInTransaction() const;
    // Whether the last failed call met a lock held by another connection (SQLITE_BUSY or
    // SQLITE_LOCKED, extended codes included).
    bool lastErrorIsBusy() const;
    sqlite3 *handle() const { return m_sqliteConnection; }

private:
    sqlite3 *m_sqliteConnection = nullptr;
};
