#include "CommittedSessionRows.h"

#include "SQLiteDatabase.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace storage_test {

int committedSessionRowCount(SQLiteDatabase *database, const QByteArray &userSessionId)
{
    const char *path = sqlite3_db_filename(database->handle(), "main");
    sqlite3 *reader = nullptr;
    const int opened = sqlite3_open_v2(path, &reader, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, int (*)(sqlite3 *)> closeReader(reader, sqlite3_close);
    if (opened != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path << " to count the session's rows: " << sqlite3_errstr(opened);
        return -1;
    }
    // The server's connection works in this thread and would not let a lock go while this
    // waits: a locked file fails the count after the busy time-out instead of hanging it.
    sqlite3_busy_timeout(reader, 30000);
    sqlite3_stmt *select = nullptr;
    if (sqlite3_prepare_v2(reader,
            "SELECT COUNT(*) FROM USER_SESSION_SNAPSHOT WHERE lower(CAST(USER_SESSION_ID AS TEXT)) = ?", -1,
            &select, nullptr)
        != SQLITE_OK) {
        ADD_FAILURE() << "cannot count the session's rows in " << path << ": " << sqlite3_errmsg(reader);
        return -1;
    }
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> finalizeSelect(select, sqlite3_finalize);
    const QByteArray idHex = userSessionId.toHex();
    sqlite3_bind_text(select, 1, idHex.constData(), int(idHex.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(select) != SQLITE_ROW) {
        ADD_FAILURE() << "cannot count the session's rows in " << path << ": " << sqlite3_errmsg(reader);
        return -1;
    }
    return sqlite3_column_int(select, 0);
}

} // namespace storage_test
