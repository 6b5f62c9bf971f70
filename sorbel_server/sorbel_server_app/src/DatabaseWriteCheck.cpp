/*
 * Tries a real write on a separate connection and sorts the SQLite result code into the three
 * outcomes. One result variable runs through reading the version, beginning the transaction,
 * writing and rolling back, and each step runs only if the earlier ones succeeded.
 */
#include "DatabaseWriteCheck.h"

#include <sqlite3.h>

#include <QFile>

#include <memory>

namespace {

// Closes the connection on every return path, including a failed open, after which SQLite usually
// still hands out a handle.
struct DatabaseWriteCheckConnectionCloser
{
    void operator()(sqlite3 *connection) const { sqlite3_close_v2(connection); }
};

// The primary result codes that mean the process cannot write the file or its journal.
bool isWriteRefusal(int resultCode)
{
    // Extended codes keep the primary code in the low byte: SQLITE_READONLY_DIRECTORY is 1544, and
    // 1544 & 0xff gives 8, SQLITE_READONLY.
    switch (resultCode & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_IOERR:
    case SQLITE_FULL:
        return true;
    default:
        return false;
    }
}

} // namespace

DatabaseWriteCheck::Result DatabaseWriteCheck::check(const QString &databasePath, QString *errorText)
{
    sqlite3 *openedConnection = nullptr;
    // Without the create flag a missing file fails with SQLITE_CANTOPEN instead of being created.
    const int openResult = sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &openedConnection,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    const std::unique_ptr<sqlite3, DatabaseWriteCheckConnectionCloser> connection(openedConnection);
    if (openResult != SQLITE_OK) {
        *errorText = connection ? QString::fromUtf8(sqlite3_errmsg(connection.get()))
                                : QString::fromUtf8(sqlite3_errstr(openResult));
        return isWriteRefusal(openResult) ? Result::NotWritable : Result::Undecided;
    }
    sqlite3_extended_result_codes(connection.get(), 1);

    // Writing the same user version back still writes the header page, which needs the
    // journal; the rollback leaves the file as it was.
    int userVersion = 0;
    sqlite3_stmt *statement = nullptr;
    int result = sqlite3_prepare_v2(connection.get(), "PRAGMA user_version", -1, &statement, nullptr);
    if (result == SQLITE_OK) {
        result = sqlite3_step(statement);
        if (result == SQLITE_ROW) {
            userVersion = sqlite3_column_int(statement, 0);
            // A row is success here; any other step result stays in place and skips the write.
            result = SQLITE_OK;
        }
    }
    // Finalizing ends the read before the transaction starts, and a null statement is accepted.
    sqlite3_finalize(statement);
    // IMMEDIATE takes the write lock now, so another connection's lock shows up here as
    // SQLITE_BUSY, which ends as Undecided.
    if (result == SQLITE_OK)
        result = sqlite3_exec(connection.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) {
        const QByteArray write = "PRAGMA user_version = " + QByteArray::number(userVersion);
        result = sqlite3_exec(connection.get(), write.constData(), nullptr, nullptr, nullptr);
        // The text is fetched before the rollback, which would replace the connection's message.
        if (result != SQLITE_OK)
            *errorText = QString::fromUtf8(sqlite3_errmsg(connection.get()));
        const int rollbackResult = sqlite3_exec(connection.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        // A rollback error counts only after a successful write, so the first failure is the one
        // reported.
        if (result == SQLITE_OK && rollbackResult != SQLITE_OK) {
            result = rollbackResult;
            *errorText = QString::fromUtf8(sqlite3_errmsg(connection.get()));
        }
    } else {
        *errorText = QString::fromUtf8(sqlite3_errmsg(connection.get()));
    }
    if (result == SQLITE_OK)
        return Result::Writable;
    return isWriteRefusal(result) ? Result::NotWritable : Result::Undecided;
}
