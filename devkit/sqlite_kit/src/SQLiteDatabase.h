#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// One connection to one database file, opened in serialized mode with the longest busy
// time-out. Every failing call throws DataLayerException; the destructor never throws.
class SQLiteDatabase
{
public:
    explicit SQLiteDatabase(const QString &databaseFilePathName);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase &) = delete;
    SQLiteDatabase &operator=(const SQLiteDatabase &) = delete;

    // Runs one or more statements without reading results (schema, pragmas, transactions).
    void exec(const QString &sql);
    // Prepares one statement; the caller owns the returned handle.
    sqlite3_stmt *prepareStmt(const QString &sql);
    // Whether the connection is inside an explicit transaction, as SQLite reports it.
    bool isInTransaction() const;
    sqlite3 *handle() const { return m_sqliteConnection; }

private:
    sqlite3 *m_sqliteConnection = nullptr;
};
