#include "impl/UserSessionSnapshotDaoImpl.h"

#include "SQLiteStatementWrapper.h"
#include "impl/DaoContext.h"
#include "prime/ByteArrayUtil.h"

#include <QDebug>

#include <algorithm>
#include <optional>

namespace storage_impl {

namespace {

const char userSessionSnapshotCreateTableSql[]
    = "CREATE TABLE IF NOT EXISTS USER_SESSION_SNAPSHOT (USER_SESSION_ID TEXT "
      "PRIMARY KEY, USER_ID INTEGER NOT "
      "NULL, PROPERTIES BLOB NOT NULL, LAST_ACCESSED_BY_CLIENT_UTC_MILLIS INTEGER "
      "NOT NULL, FOREIGN KEY (USER_ID) "
      "REFERENCES USER (USER_ID))";
const char userSessionSnapshotSelectAllSql[] = "SELECT * FROM USER_SESSION_SNAPSHOT";
const char userSessionSnapshotInsertSql[]
    = "INSERT INTO USER_SESSION_SNAPSHOT (USER_SESSION_ID, USER_ID, PROPERTIES, "
      "LAST_ACCESSED_BY_CLIENT_UTC_MILLIS) VALUES (?, ?, ?, ?)";
const char updateLastAccessSql[]
    = "UPDATE USER_SESSION_SNAPSHOT SET LAST_ACCESSED_BY_CLIENT_UTC_MILLIS = ? WHERE USER_SESSION_ID = ?";
// A restore reads a row as a session whatever the case of its hex digits and whether they are
// stored as a blob or as text, so a session's row is found by the digits in lower case: lower()
// turns either storage class into text. One probe of the index on that expression.
const char userSessionSnapshotCreateLowerIdIndexSql[]
    = "CREATE INDEX IF NOT EXISTS IDX_USER_SESSION_SNAPSHOT_LOWER_USER_SESSION_ID "
      "ON USER_SESSION_SNAPSHOT(lower(USER_SESSION_ID))";
const char deleteByUserSessionIdSql[] = "DELETE FROM USER_SESSION_SNAPSHOT WHERE lower(USER_SESSION_ID) = ?";
const char deleteByRowIdSql[] = "DELETE FROM USER_SESSION_SNAPSHOT WHERE rowid = ?";
const char deleteAllSql[] = "DELETE FROM USER_SESSION_SNAPSHOT";
// The table has row ids; they order the pages of a walk over it. The session id's storage
// class comes first too: only a blob compares equal to the id that an update binds.
const char selectPageSql[] = "SELECT rowid, typeof(USER_SESSION_ID), * FROM USER_SESSION_SNAPSHOT "
                             "WHERE rowid > ? ORDER BY rowid LIMIT ?";
const char selectByUserIdSql[]
    = "SELECT rowid, * FROM USER_SESSION_SNAPSHOT WHERE USER_ID = ? AND rowid > ? ORDER BY rowid";
// Keyset paging over the index on (USER_ID, LAST_ACCESSED_BY_CLIENT_UTC_MILLIS), whose entries
// end with the row id: the index is walked backwards from the position, without sorting. The
// last access comes first too, for the position of a row that gives no snapshot.
const char selectNewestOfUserSql[]
    = "SELECT rowid, LAST_ACCESSED_BY_CLIENT_UTC_MILLIS, * FROM USER_SESSION_SNAPSHOT WHERE USER_ID = ? AND "
      "(LAST_ACCESSED_BY_CLIENT_UTC_MILLIS, rowid) < (?, ?) AND rowid > ? "
      "ORDER BY LAST_ACCESSED_BY_CLIENT_UTC_MILLIS DESC, rowid DESC LIMIT ?";
const char userSessionSnapshotCreateUserLastAccessIndexSql[]
    = "CREATE INDEX IF NOT EXISTS IDX_USER_SESSION_SNAPSHOT_USER_ID_LAST_ACCESSED_BY_CLIENT_UTC_MILLIS "
      "ON USER_SESSION_SNAPSHOT(USER_ID, LAST_ACCESSED_BY_CLIENT_UTC_MILLIS)";
const char selectLastRowIdOfUserSql[] = "SELECT MAX(rowid) FROM USER_SESSION_SNAPSHOT WHERE USER_ID = ?";
// A page of row ids counted, no row decoded.
const char selectCountAfterRowIdSql[] = "SELECT COUNT(*), MAX(r) FROM (SELECT rowid AS r FROM "
                                        "USER_SESSION_SNAPSHOT WHERE rowid > ? ORDER BY rowid LIMIT ?)";
// In any form the delete removes, the form as written first: the one row a session has unless
// something else wrote the file. One probe of the index on the lower-case digits.
const char selectByUserSessionIdSql[]
    = "SELECT * FROM USER_SESSION_SNAPSHOT WHERE lower(USER_SESSION_ID) = ? "
      "ORDER BY USER_SESSION_ID IS ? DESC LIMIT 1";
const char userSessionSnapshotSelectByRowIdSql[]
    = "SELECT USER_SESSION_ID, USER_ID, PROPERTIES, LAST_ACCESSED_BY_CLIENT_UTC_MILLIS FROM "
      "USER_SESSION_SNAPSHOT WHERE rowid = ?";
const char selectIdPageSql[]
    = "SELECT rowid, USER_SESSION_ID FROM USER_SESSION_SNAPSHOT WHERE rowid > ? ORDER BY rowid LIMIT ?";

// An even, non-zero number of hexadecimal digits.
bool isUserSessionIdHex(const QString &text)
{
    if (text.isEmpty() || text.size() % 2 != 0)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar character) {
        const char16_t code = character.unicode();
        return (code >= u'0' && code <= u'9') || (code >= u'a' && code <= u'f')
            || (code >= u'A' && code <= u'F');
    });
}

// A row whose stored session id is not hexadecimal (or is empty) gives no snapshot: a session
// restored from it would have no usable id. *isIdLowerCase, when asked for, tells whether the
// id's text is the lower-case hex that is written.
std::optional<UserSessionSnapshot> userSessionSnapshotFromRow(
    SQLiteStatementWrapper &row, bool *isIdLowerCase = nullptr)
{
    const QString userSessionIdHex = row.readString();
    if (isIdLowerCase != nullptr)
        *isIdLowerCase = userSessionIdHex == userSessionIdHex.toLower();
    const qint64 userId = row.readInt64();
    const QByteArray properties = row.readByteArray();
    const qint64 lastAccessedByClientUtcMillis = row.readInt64();
    QByteArray userSessionId;
    // Checked here first, so that a row written by something else is skipped with one Warning.
    if (!isUserSessionIdHex(userSessionIdHex)
        || !ByteArrayUtil::fromHex(userSessionIdHex.toUtf8(), &userSessionId)) {
        // The text is (nearly) a session id, a secret: only its length goes to the log.
        qWarning() << "Cannot parse userSessionIdHex, the session snapshot is skipped: userId" << userId
                   << "length" << userSessionIdHex.size();
        return std::nullopt;
    }
    return UserSessionSnapshot(userSessionId, userId,
        UserSessionSnapshotProperties::fromByteArray(properties), lastAccessedByClientUtcMillis);
}

} // namespace

UserSessionSnapshotDaoImpl::UserSessionSnapshotDaoImpl(DaoContext *daoContext)
    : m_daoContext(daoContext)
{
    m_daoContext->exec(userSessionSnapshotCreateTableSql);
    // Added beside the table: a file without them is still read (and gains them here), and
    // older code reads a file with them.
    m_daoContext->createIndexes(QStringLiteral("USER_SESSION_SNAPSHOT"), {QStringLiteral("USER_ID")});
    m_daoContext->exec(userSessionSnapshotCreateUserLastAccessIndexSql);
    m_daoContext->exec(userSessionSnapshotCreateLowerIdIndexSql);
}

QList<UserSessionSnapshot> UserSessionSnapshotDaoImpl::selectAllUserSessionSnapshots()
{
    SQLiteStatementWrapper select(m_daoContext->statement(userSessionSnapshotSelectAllSql));
    QList<UserSessionSnapshot> snapshots;
    while (select.nextRow()) {
        if (std::optional<UserSessionSnapshot> snapshot = userSessionSnapshotFromRow(select))
            snapshots.append(*snapshot);
    }
    return snapshots;
}

QList<UserSessionSnapshotRow> UserSessionSnapshotDaoImpl::selectUserSessionSnapshotPage(
    qint64 afterRowId, int limit, qint64 *lastRowId, QList<UserSessionSnapshotRow> *strayRows)
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectPageSql));
    select.bind(afterRowId);
    select.bind(qMax(1, limit));
    QList<UserSessionSnapshotRow> rows;
    while (select.nextRow()) {
        const qint64 rowId = select.readInt64();
        *lastRowId = rowId;
        const bool isIdBlob = select.readString() == QLatin1String("blob");
        bool isIdLowerCase = false;
        std::optional<UserSessionSnapshot> snapshot = userSessionSnapshotFromRow(select, &isIdLowerCase);
        if (strayRows != nullptr && (!snapshot || !isIdBlob || !isIdLowerCase)) {
            strayRows->append(UserSessionSnapshotRow {rowId, snapshot.value_or(UserSessionSnapshot())});
            continue;
        }
        if (snapshot)
            rows.append(UserSessionSnapshotRow {rowId, *snapshot});
    }
    return rows;
}

QList<UserSessionSnapshotRow> UserSessionSnapshotDaoImpl::selectUserSessionSnapshotsByUserId(
    qint64 userId, qint64 afterRowId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectByUserIdSql));
    select.bind(userId);
    select.bind(afterRowId);
    QList<UserSessionSnapshotRow> rows;
    while (select.nextRow()) {
        const qint64 rowId = select.readInt64();
        if (std::optional<UserSessionSnapshot> snapshot = userSessionSnapshotFromRow(select))
            rows.append(UserSessionSnapshotRow {rowId, *snapshot});
    }
    return rows;
}

QList<UserSessionSnapshotRow> UserSessionSnapshotDaoImpl::selectNewestUserSessionSnapshotsOfUser(
    qint64 userId, qint64 afterRowId, int limit, UserSessionSnapshotNewestFirstPosition *position)
{
    const int boundedLimit = qMax(1, limit);
    SQLiteStatementWrapper select(m_daoContext->statement(selectNewestOfUserSql));
    select.bind(userId);
    select.bind(position->lastAccessedByClientUtcMillis);
    select.bind(position->rowId);
    select.bind(afterRowId);
    select.bind(boundedLimit);
    QList<UserSessionSnapshotRow> rows;
    int rowCount = 0;
    while (select.nextRow()) {
        ++rowCount;
        const qint64 rowId = select.readInt64();
        position->lastAccessedByClientUtcMillis = select.readInt64();
        position->rowId = rowId;
        if (std::optional<UserSessionSnapshot> snapshot = userSessionSnapshotFromRow(select))
            rows.append(UserSessionSnapshotRow {rowId, *snapshot});
    }
    position->isAtEnd = rowCount < boundedLimit;
    return rows;
}

void UserSessionSnapshotDaoImpl::selectUserSessionIdPage(qint64 afterRowId, int limit, qint64 *lastRowId,
    const std::function<void(qint64 rowId, const QByteArray &userSessionId)> &visit)
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectIdPageSql));
    select.bind(afterRowId);
    select.bind(qMax(1, limit));
    QByteArray userSessionId;
    while (select.nextRow()) {
        const qint64 rowId = select.readInt64();
        *lastRowId = rowId;
        const QString userSessionIdHex = select.readString();
        // As a row is read into a snapshot; an id that cannot be read names no session.
        if (isUserSessionIdHex(userSessionIdHex)
            && ByteArrayUtil::fromHex(userSessionIdHex.toUtf8(), &userSessionId))
            visit(rowId, userSessionId);
    }
}

UserSessionSnapshot UserSessionSnapshotDaoImpl::selectUserSessionSnapshotByRowId(qint64 rowId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(userSessionSnapshotSelectByRowIdSql));
    select.bind(rowId);
    if (select.nextRow()) {
        if (std::optional<UserSessionSnapshot> snapshot = userSessionSnapshotFromRow(select))
            return *snapshot;
    }
    return UserSessionSnapshot();
}

qint64 UserSessionSnapshotDaoImpl::selectLastUserSessionSnapshotRowIdOfUser(qint64 userId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectLastRowIdOfUserSql));
    select.bind(userId);
    // MAX over no rows is NULL, read as 0.
    return select.nextRow() ? select.readInt64() : 0;
}

qint64 UserSessionSnapshotDaoImpl::selectUserSessionSnapshotCountAfterRowId(
    qint64 afterRowId, int limit, qint64 *lastRowId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectCountAfterRowIdSql));
    select.bind(afterRowId);
    select.bind(qMax(1, limit));
    if (!select.nextRow())
        return 0;
    const qint64 count = select.readInt64();
    const qint64 last = select.readInt64();
    if (count > 0 && lastRowId != nullptr)
        *lastRowId = last;
    return count;
}

namespace {

// The session id's hex digits in lower case, as text: what lower() makes of any stored form.
void bindLowerCaseHexText(SQLiteStatementWrapper &statement, const QByteArray &userSessionId)
{
    statement.bind(QString::fromLatin1(userSessionId.toHex()));
}

} // namespace

UserSessionSnapshot UserSessionSnapshotDaoImpl::selectUserSessionSnapshotByUserSessionId(
    const QByteArray &userSessionId)
{
    SQLiteStatementWrapper select(m_daoContext->statement(selectByUserSessionIdSql));
    bindLowerCaseHexText(select, userSessionId);
    // As the rows are written.
    select.bind(userSessionId.toHex());
    if (select.nextRow()) {
        if (std::optional<UserSessionSnapshot> snapshot = userSessionSnapshotFromRow(select))
            return *snapshot;
    }
    return UserSessionSnapshot();
}

void UserSessionSnapshotDaoImpl::insertUserSessionSnapshot(const UserSessionSnapshot &snapshot)
{
    SQLiteStatementWrapper insert(m_daoContext->statement(userSessionSnapshotInsertSql));
    insert.bind(snapshot.userSessionId().toHex());
    insert.bind(snapshot.userId());
    insert.bind(snapshot.properties().toByteArray());
    insert.bind(snapshot.lastAccessedByClientUtcMillis());
    insert.exec();
}

void UserSessionSnapshotDaoImpl::updateUserSessionSnapshotLastAccessedByClientUtcMillis(
    const QByteArray &userSessionId, qint64 lastAccessedByClientUtcMillis)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(updateLastAccessSql));
    statement.bind(lastAccessedByClientUtcMillis);
    // Bound as the rows are written.
    statement.bind(userSessionId.toHex());
    statement.exec();
}

void UserSessionSnapshotDaoImpl::deleteUserSessionSnapshotByUserSessionId(const QByteArray &userSessionId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(deleteByUserSessionIdSql));
    bindLowerCaseHexText(statement, userSessionId);
    statement.exec();
}

void UserSessionSnapshotDaoImpl::deleteUserSessionSnapshotByRowId(qint64 rowId)
{
    SQLiteStatementWrapper statement(m_daoContext->statement(deleteByRowIdSql));
    statement.bind(rowId);
    statement.exec();
}

void UserSessionSnapshotDaoImpl::deleteAllUserSessionSnapshots()
{
    SQLiteStatementWrapper statement(m_daoContext->statement(deleteAllSql));
    statement.exec();
}

} // namespace storage_impl
