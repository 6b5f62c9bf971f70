/*
 * Binds parameters and reads result columns by position, keeping both positions as counters so
 * that callers pass no index. Binds come first, in placeholder order, followed by exec() for a
 * statement without rows or by nextRow() before the reads of each row. Exceptions from the
 * underlying statement pass straight through.
 */
#include "SQLiteStatementWrapper.h"

#include "SQLiteResult.h"
#include "SQLiteStatement.h"

// The caller keeps ownership, and the statement must outlive this wrapper because the destructor
// still resets it.
SQLiteStatementWrapper::SQLiteStatementWrapper(SQLiteStatement *cachedStatement)
    : m_statement(cachedStatement)
    , m_isCached(true)
{ }

// The owning pointer is declared before the raw one, so it is already filled when get() runs.
SQLiteStatementWrapper::SQLiteStatementWrapper(const QString &sql, SQLiteDatabase *database)
    : m_ownedStatement(std::make_unique<SQLiteStatement>(sql, database))
    , m_statement(m_ownedStatement.get())
{ }

SQLiteStatementWrapper::~SQLiteStatementWrapper()
{
    // The wrapper may end while an exception from a failed step is propagating; the reset
    // then reports that error again, which must not raise a second exception.
    if (m_isCached)
        m_statement->resetQuietly();
}

void SQLiteStatementWrapper::bind(const QByteArray &value)
{
    // SQLite numbers parameters from 1: the first bind goes to index 1, the next to index 2,
    // whatever their types.
    m_statement->bind(m_bindIndex++, value);
}

void SQLiteStatementWrapper::bind(const QString &value)
{
    m_statement->bind(m_bindIndex++, value);
}

void SQLiteStatementWrapper::bind(int value)
{
    m_statement->bind(m_bindIndex++, value);
}

void SQLiteStatementWrapper::bind(qint64 value)
{
    m_statement->bind(m_bindIndex++, value);
}

void SQLiteStatementWrapper::bind(bool value)
{
    m_statement->bind(m_bindIndex++, value);
}

void SQLiteStatementWrapper::exec()
{
    m_statement->exec();
}

bool SQLiteStatementWrapper::nextRow()
{
    // Without this restart, the second row of a two-column query would be read from column 2.
    m_columnIndex = 0;
    return m_statement->nextRow();
}

int SQLiteStatementWrapper::readInt()
{
    int value = 0;
    m_statement->column(m_columnIndex++, value);
    return value;
}

qint64 SQLiteStatementWrapper::readInt64()
{
    qint64 value = 0;
    m_statement->column(m_columnIndex++, value);
    return value;
}

bool SQLiteStatementWrapper::readBool()
{
    bool value = false;
    m_statement->column(m_columnIndex++, value);
    return value;
}

QString SQLiteStatementWrapper::readString()
{
    QString value;
    m_statement->column(m_columnIndex++, value);
    return value;
}

QByteArray SQLiteStatementWrapper::readByteArray()
{
    QByteArray value;
    m_statement->column(m_columnIndex++, value);
    return value;
}
