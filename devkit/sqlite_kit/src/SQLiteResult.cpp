/*
 * Sorts SQLite result codes into successes and errors; toString gives text for errors only, and an
 * empty string otherwise.
 */
#include "SQLiteResult.h"

#include <sqlite3.h>

SQLiteResult::SQLiteResult(int code)
    : m_code(code)
{ }

bool SQLiteResult::isError() const
{
    return m_code != SQLITE_OK && m_code != SQLITE_ROW && m_code != SQLITE_DONE;
}

QString SQLiteResult::toString() const
{
    if (!isError())
        return QString();
    return QString::fromUtf8(sqlite3_errstr(m_code));
}
