#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class SQLiteDatabase;
class SQLiteStatement;

namespace storage_impl {

class IdCounter;
class StatementCache;

// The one object every data-access object talks to: cached statements, schema helpers,
// the connection for texts built at run time, and the id counter.
class DaoContext
{
public:
    DaoContext(StatementCache *statementCache, IdCounter *idCounter);

    // A cached statement of a constant SQL text; a text other than a SELECT opens the
    // turn's transaction.
    SQLiteStatement *statement(const char *sql);
    // Runs schema statements outside the statement cache, without opening a transaction.
    void exec(const QByteArray &sql);
    // Creates "IDX_<table>_<column>" for every column.
    void createIndexes(const QString &tableName, const QStringList &columnNames);
    SQLiteDatabase *database() const;
    // Commits the open transaction now.
    void flush();
    IdCounter *idCounter() const { return m_idCounter; }

private:
    StatementCache *m_statementCache;
    IdCounter *m_idCounter;
};

} // namespace storage_impl
