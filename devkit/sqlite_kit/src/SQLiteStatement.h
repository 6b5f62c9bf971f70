#pragma once

#include <QByteArray>
#include <QString>

class SQLiteDatabase;
class SQLiteResult;
struct sqlite3_stmt;

// One prepared statement. Binding copies values into SQLite; every failing call throws
// DataLayerException; the destructor finalizes and never throws.
class SQLiteStatement
{
public:
    SQLiteStatement(const QString &sql, SQLiteDatabase *database);
    ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement &) = delete;
    SQLiteStatement &operator=(const SQLiteStatement &) = delete;

    void bind(int index, const QByteArray &value);
    void bind(int index, const QString &value);
    void bind(int index, int value);
    void bind(int index, qint64 value);
    void bind(int index, bool value);

    // One step that must finish the statement; a row or an error throws.
    void exec();
    // One step: true for a row, false when done.
    bool nextRow();
    void reset();
    // Resets without throwing; gives the result of the reset.
    SQLiteResult resetQuietly();

    void column(int index, int &value) const;
    void column(int index, qint64 &value) const;
    void column(int index, bool &value) const;
    void column(int index, QByteArray &value) const;
    void column(int index, QString &value) const;

    const QString &sql() const { return m_sql; }

private:
    sqlite3_stmt *m_statement = nullptr;
    QString m_sql;
};
