/*
 * Wraps one prepared statement through its cycle: bind the parameters, step with exec or nextRow,
 * read columns of the current row, then reset before binding again. Parameters count from 1,
 * columns from 0, and bound values survive a reset. The statement is finalized in the destructor,
 * which must run before the database closes its connection.
 */
#include "SQLiteStatement.h"

#include "SQLiteDatabase.h"
#include "SQLiteKitThrow.h"
#include "SQLiteResult.h"

#include <QDebug>

#include <sqlite3.h>

SQLiteStatement::SQLiteStatement(const QString &sql, SQLiteDatabase *database)
    : m_statement(database->prepareStmt(sql))
    , m_sql(sql)
{ }

SQLiteStatement::~SQLiteStatement()
{
    if (m_statement == nullptr)
        return;
    // Finalizing repeats the error of the last failed step, so a failure already thrown by exec or
    // nextRow can be logged here again.
    const SQLiteResult result(sqlite3_finalize(m_statement));
    if (result.isError())
        qCritical() << result.toString();
}

void SQLiteStatement::bind(int index, const QByteArray &value)
{
    // A zero-length blob, never NULL, for an empty array.
    static const char emptyBlob = 0;
    const char *data = value.isEmpty() ? &emptyBlob : value.constData();
    const SQLiteResult result(
        sqlite3_bind_blob(m_statement, index, data, int(value.size()), SQLITE_TRANSIENT));
    if (result.isError())
        SQLITE_KIT_THROW("SQLiteStatement::bind", result.toString());
}

void SQLiteStatement::bind(int index, const QString &value)
{
    const QByteArray text = value.toUtf8();
    static const char emptyText = 0;
    // A null pointer would bind NULL, so empty text gets a valid address with length 0; a null
    // QString is therefore stored as an empty string too.
    const char *data = text.isEmpty() ? &emptyText : text.constData();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because text is destroyed on
    // return while the binding lives on.
    const SQLiteResult result(
        sqlite3_bind_text(m_statement, index, data, int(text.size()), SQLITE_TRANSIENT));
    if (result.isError())
        SQLITE_KIT_THROW("SQLiteStatement::bind", result.toString());
}

void SQLiteStatement::bind(int index, int value)
{
    const SQLiteResult result(sqlite3_bind_int(m_statement, index, value));
    if (result.isError())
        SQLITE_KIT_THROW("SQLiteStatement::bind", result.toString());
}

void SQLiteStatement::bind(int index, qint64 value)
{
    const SQLiteResult result(sqlite3_bind_int64(m_statement, index, value));
    if (result.isError())
        SQLITE_KIT_THROW("SQLiteStatement::bind", result.toString());
}

void SQLiteStatement::bind(int index, bool value)
{
    const SQLiteResult result(sqlite3_bind_int(m_statement, index, value ? 1 : 0));
    if (result.isError())
        SQLITE_KIT_THROW("SQLiteStatement::bind", result.toString());
}

void SQLiteStatement::exec()
{
    const SQLiteResult result(sqlite3_step(m_statement));
    // Anything but DONE throws, including a statement that yields a row; as ROW is no error, the
    // message is then empty.
    if (result.code() != SQLITE_DONE)
        SQLITE_KIT_THROW("SQLiteStatement::exec", result.toString());
}

bool SQLiteStatement::nextRow()
{
    const SQLiteResult result(sqlite3_step(m_statement));
    if (result.code() == SQLITE_ROW)
        return true;
    if (result.isError())
        SQLITE_KIT_THROW("SQLiteStatement::nextRow", result.toString());
    return false;
}

// sqlite3_reset returns the error of the last failed step, so this throws after such a step
// although the statement has been reset.
void SQLiteStatement::reset()
{
    const SQLiteResult result(sqlite3_reset(m_statement));
    if (result.isError())
        SQLITE_KIT_THROW("SQLiteStatement::reset", result.toString());
}

// For cleaning up after a failed step: the repeated error is returned instead of thrown, so it
// cannot displace the first exception.
SQLiteResult SQLiteStatement::resetQuietly()
{
    return SQLiteResult(sqlite3_reset(m_statement));
}

// Columns are valid only while nextRow has last returned true; a NULL reads as 0 here.
void SQLiteStatement::column(int index, int &value) const
{
    value = sqlite3_column_int(m_statement, index);
}

void SQLiteStatement::column(int index, qint64 &value) const
{
    value = sqlite3_column_int64(m_statement, index);
}

void SQLiteStatement::column(int index, bool &value) const
{
    value = sqlite3_column_int(m_statement, index) != 0;
}

void SQLiteStatement::column(int index, QByteArray &value) const
{
    const int size = sqlite3_column_bytes(m_statement, index);
    const unsigned char *data = sqlite3_column_text(m_statement, index);
    // NULL and zero-length values both come out as a null QByteArray, so the caller cannot tell
    // them apart.
    if (size <= 0 || data == nullptr) {
        value = QByteArray();
        return;
    }
    // Copies the bytes, since SQLite's pointer ends with the next step, reset or finalize; the
    // explicit size keeps embedded zero bytes.
    value = QByteArray(reinterpret_cast<const char *>(data), size);
}

void SQLiteStatement::column(int index, QString &value) const
{
    const int size = sqlite3_column_bytes(m_statement, index);
    const unsigned char *data = sqlite3_column_text(m_statement, index);
    if (size <= 0 || data == nullptr) {
        value = QString();
        return;
    }
    value = QString::fromUtf8(reinterpret_cast<const char *>(data), size);
}
