/*
 * Counts reads of the user table through SQLite's trace hook, and can fill that table in bulk. The
 * constructor registers trace on the connection; from then on a matching statement adds an entry
 * when it starts, and each row it yields raises that entry's count. The query methods only look
 * through the collected list.
 */
#include "support/UserTableReads.h"

#include "UserProperties.h"

#include <sqlite3.h>

#include <algorithm>

namespace processor_test {

// countOf compares whole texts, so this must match the executed statement character for character.
const QByteArray UserTableReads::SliceSql
    = "SELECT * FROM USER WHERE USER_ID > ? ORDER BY USER_ID ASC LIMIT ?";

UserTableReads::UserTableReads(sqlite3 *database)
    : m_database(database)
{
    // A connection has a single trace callback, so a second recorder on the same one would replace
    // this one.
    sqlite3_trace_v2(m_database, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &UserTableReads::trace, this);
}

UserTableReads::~UserTableReads()
{
    sqlite3_trace_v2(m_database, 0, nullptr, nullptr);
}

int UserTableReads::mostRows() const
{
    int most = 0;
    for (const Read &read : m_reads)
        most = qMax(most, read.rows);
    return most;
}

qsizetype UserTableReads::countOf(const QByteArray &sql) const
{
    return std::count_if(m_reads.cbegin(), m_reads.cend(), [&](const Read &read) { return read.sql == sql; });
}

int UserTableReads::trace(unsigned type, void *context, void *statement, void *)
{
    auto *self = static_cast<UserTableReads *>(context);
    // sqlite3_sql gives the text with its placeholders unfilled, so runs with different bound
    // values compare equal.
    const QByteArray sql(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
    // The user table, not the tables whose names begin with it.
    if (!sql.startsWith("SELECT") || !(sql.contains("FROM USER ") || sql.endsWith("FROM USER")))
        return 0;
    // A row is credited to the latest recorded read, so counts hold only while one such read
    // finishes before the next begins. Rows that come before any recorded start are ignored.
    if (type == SQLITE_TRACE_STMT)
        self->m_reads.append({sql, 0});
    else if (!self->m_reads.isEmpty())
        ++self->m_reads.last().rows;
    return 0;
}

bool UserTableReads::insertAccounts(sqlite3 *database, qint64 firstUserId, int count, qint64 adminUserId)
{
    const QByteArray properties = UserProperties().toByteArray();
    if (sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    sqlite3_stmt *insert = nullptr;
    bool isStored
        = sqlite3_prepare_v2(database,
              "INSERT INTO USER (USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, "
              "PROPERTIES, CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, '', 0, ?, ?, ?, ?)",
              -1, &insert, nullptr)
        == SQLITE_OK;
    for (qint64 userId = firstUserId; isStored && userId < firstUserId + count; ++userId) {
        const QByteArray name = "member" + QByteArray::number(userId);
        sqlite3_bind_int64(insert, 1, userId);
        sqlite3_bind_text(insert, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, userId == adminUserId ? 1 : 0);
        sqlite3_bind_blob(insert, 4, properties.constData(), int(properties.size()), SQLITE_TRANSIENT);
        // Times follow from the id, so they are predictable: user 5 gets 1005 and 2005.
        sqlite3_bind_int64(insert, 5, 1000 + userId);
        sqlite3_bind_int64(insert, 6, 2000 + userId);
        isStored = sqlite3_step(insert) == SQLITE_DONE;
        // A statement that has been stepped must be reset before it takes new bindings for the
        // next user.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // A successful ROLLBACK also returns SQLITE_OK, so isStored is needed to report the failed
    // insert.
    return sqlite3_exec(database, isStored ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK
        && isStored;
}

} // namespace processor_test
