/*
 * Reads and writes the rows of table USER through statements obtained from the DaoContext. The
 * constructor creates the table and its indexes, so the other methods can rely on them. Writes go
 * through one insert-or-replace, which first looks up who holds the user name. Queries that return
 * users share one row reader that takes columns by position, which ties the table definition, the
 * SELECT * texts and that reader together.
 */
#include "impl/UserDaoImpl.h"

#include "EntityType.h"
#include "SQLiteStatementWrapper.h"
#include "exceptions/DataLayerException.h"
#include "impl/DaoContext.h"
#include "impl/IdCounter.h"

namespace storage_impl {

namespace {

// The column order matters: readUser reads SELECT * rows by position. IF NOT EXISTS leaves an
// existing table as it is, so a column added here does not reach a database that already has the
// table.
const char userCreateTableSql[]
    = "CREATE TABLE IF NOT EXISTS USER (USER_ID INTEGER PRIMARY KEY, USER_NAME TEXT UNIQUE NOT NULL, "
      "PASSWORD_HASH TEXT NOT NULL, ACCOUNT_STATUS INTEGER NOT NULL, IS_ADMIN INTEGER NOT NULL, PROPERTIES "
      "BLOB, CREATED_UTC_MILLIS INTEGER NOT NULL, LAST_MODIFIED_UTC_MILLIS INTEGER NOT NULL)";
// The administrators, in user id order, without a walk of every account: "IS_ADMIN != 0" cannot
// use the index on IS_ADMIN, this one holds only their rows.
const char adminUserIdIndexCreateSql[]
    = "CREATE INDEX IF NOT EXISTS IDX_USER_ADMIN_USER_ID ON USER(USER_ID) WHERE IS_ADMIN != 0";
// The placeholders follow the column list, and insertOrReplaceUser binds in the same order.
// REPLACE deletes the old row before inserting, so a column left out here would lose its stored
// value.
const char userInsertOrReplaceSql[]
    = "INSERT OR REPLACE INTO USER (USER_ID, USER_NAME, PASSWORD_HASH, ACCOUNT_STATUS, IS_ADMIN, PROPERTIES, "
      "CREATED_UTC_MILLIS, LAST_MODIFIED_UTC_MILLIS) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
const char userDeleteByUserIdSql[] = "DELETE FROM USER WHERE USER_ID = ?";
const char userSelectByUserIdSql[] = "SELECT * FROM USER WHERE USER_ID = ?";
const char selectByUserNameSql[] = "SELECT * FROM USER WHERE USER_NAME = ?";
const char selectUserIdByUserNameSql[] = "SELECT USER_ID FROM USER WHERE USER_NAME = ?";
const char userSelectAllSql[] = "SELECT * FROM USER ORDER BY USER_ID ASC";
const char selectAdminsSql[] = "SELECT * FROM USER WHERE IS_ADMIN != 0 ORDER BY USER_ID ASC";
const char selectNonAdminsSql[] = "SELECT * FROM USER WHERE IS_ADMIN = 0 ORDER BY USER_ID ASC";
const char selectAnyUserSql[] = "SELECT 1 FROM USER LIMIT 1";
// The bound is exclusive, so the last id of one page starts the next: with ids 3, 5 and 9, after 3
// with limit 1 gives 5, and after 5 gives 9.
const char selectUsersAfterUserIdSql[] = "SELECT * FROM USER WHERE USER_ID > ? ORDER BY USER_ID ASC LIMIT ?";

// Each read takes the next column, so the values go into locals first: C++ leaves the evaluation
// order of constructor arguments open, and reads placed there could mix up the columns.
User readUser(SQLiteStatementWrapper &row)
{
    const qint64 userId = row.readInt64();
    const QString userName = row.readString();
    const QString passwordHash = row.readString();
    const int status = row.readInt();
    const bool isAdmin = row.readBool();
    const QByteArray properties = row.readByteArray();
    const qint64 createdUtcMillis = row.readInt64();
    const qint64 lastModifiedUtcMillis = row.readInt64();
    return User(userId, userName, passwordHash, UserStatus::fromInt(status), isAdmin,
        UserProperties::fromByteArray(properties), createdUtcMillis, lastModifiedUtcMillis);
}

} // namespace

UserDaoImpl::UserDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    // The table has to exist before the indexes that name it.
    m_daoContext->exec(userCreateTableSql);
    m_daoContext->createIndexes(
        QStringLiteral("USER"), {QStringLiteral("USER_NAME"), QStringLiteral("IS_ADMIN")});
    m_daoContext->exec(adminUserIdIndexCreateSql);
}

qint64 UserDaoImpl::nextUserId()
{
    return m_daoContext->idCounter()->nextId(EntityType::User);
}

void UserDaoImpl::insertOrReplaceUser(const User &user)
{
    // REPLACE would resolve a clash on the unique user name by deleting the other user:
    // refuse the write instead, so that no account is lost to a rename.
    {
        SQLiteStatementWrapper select(m_daoContext->statement(selectUserIdByUserNameSql));
        select.bind(user.userName());
        if (select.nextRow()) {
            const qint64 ownerUserId = select.readInt64();
            // Saving user 7 again under its own name finds owner 7 and goes on; giving that name
            // to user 8 also finds owner 7, and throws before anything is written.
            if (ownerUserId != user.userId()) {
                throw DataLayerException(
                    QStringLiteral("UserDaoImpl::insertOrReplaceUser:") + QString::number(__LINE__),
                    QStringLiteral("constraint failed; the userName is taken by userId=")
                        + QString::number(ownerUserId));
            }
        }
    }
    SQLiteStatementWrapper insert(m_daoContext->statement(userInsertOrReplaceSql));
    insert.bind(user.userId());
    insert.bind(user.userName());
    insert.bind(user.passwordHash());
    insert.bind(int(user.status().value()));
    insert.bind(user.isAdmin());
    insert.bind(user.properties().toByteArray());
    insert.bind(user.createdUtcMillis());
    insert.bind(user.lastModifiedUtcMillis());
    insert.exec();
}

void UserDaoImpl::deleteUserByUserId(qint64 userId)
{
    // An id without a row deletes nothing and is no error.
    SQLiteStatementWrapper statement(m_daoContext->statement(userDeleteByUserIdSql));
    statement.bind(userId);
    statement.exec();
}

User UserDaoImpl::selectUserByUserId(qint64 userId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(userSelectByUserIdSql));
    select.bind(userId);
    if (select.nextRow())
        return readUser(select);
    // No match gives a default-constructed User instead of an exception.
    return User();
}

User UserDaoImpl::selectUserByUserName(const QString &userName)
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectByUserNameSql));
    select.bind(userName);
    if (select.nextRow())
        return readUser(select);
    return User();
}

UserSet UserDaoImpl::selectAllUsers()
{
    return selectUsers(userSelectAllSql);
}

UserSet UserDaoImpl::selectUsersByIsAdmin(bool isAdmin)
{
    // Two fixed texts rather than a bound value: SQLite uses the partial index only when the
    // query's own condition implies IS_ADMIN != 0.
    return selectUsers(isAdmin ? selectAdminsSql : selectNonAdminsSql);
}

bool UserDaoImpl::hasAnyUser()
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectAnyUserSql));
    return select.nextRow();
}

UserSet UserDaoImpl::selectUsersAfterUserId(qint64 afterUserId, int limit)
{
    // Zero asks for no rows and is answered without a query; a negative limit returns every user
    // after the given id.
    if (limit == 0)
        return UserSet();
    SQLiteStatementWrapper select(m_daoContext->statement(selectUsersAfterUserIdSql));
    select.bind(afterUserId);
    // SQLite reads a negative limit as none.
    select.bind(limit < 0 ? -1 : limit);
    QList<User> users;
    while (select.nextRow())
        users.append(readUser(select));
    return UserSet(users);
}

// Nothing is bound here, so sql must have no placeholders, and it must yield all columns in table
// order for readUser.
UserSet UserDaoImpl::selectUsers(const char *sql)
{
    SQLiteStatementWrapper select(m_daoContext->statement(sql));
    UserSet users;
    while (select.nextRow())
        users.insert(readUser(select));
    return users;
}

} // namespace storage_impl
