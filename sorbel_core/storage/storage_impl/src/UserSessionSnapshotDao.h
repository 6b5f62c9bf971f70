#pragma once

#include "UserSessionSnapshot.h"
#include "UserSessionSnapshotNewestFirstPosition.h"
#include "UserSessionSnapshotRow.h"

#include <QByteArray>
#include <QList>

#include <functional>

// Data access to the persisted login sessions. Every operation throws DataLayerException
// when the database fails.
class UserSessionSnapshotDao
{
public:
    virtual ~UserSessionSnapshotDao() = default;

    virtual QList<UserSessionSnapshot> selectAllUserSessionSnapshots() = 0;
    // The rows after the row id, in row id order, at most the limit (at least 1). A row that
    // gives no snapshot is left out; *lastRowId becomes the row id of the last row read, left
    // out or not, and stays as it was when there is none. With strayRows, the rows that no
    // update by a session id reaches are appended there instead (with the null
    // snapshot when they give none): those that give no snapshot, and those whose session id is
    // not stored as insertUserSessionSnapshot writes it (the lower-case hex, as a blob).
    virtual QList<UserSessionSnapshotRow> selectUserSessionSnapshotPage(
        qint64 afterRowId, int limit, qint64 *lastRowId, QList<UserSessionSnapshotRow> *strayRows)
        = 0;
    // Calls visit with the row id and the session id of each row after the row id, in row-id
    // order, at most the limit (at least 1) of rows; a row whose id cannot be read is not
    // visited. *lastRowId becomes the row id of the last row read (visited or not) and stays as
    // it was at the end of the table. Only the ids are taken.
    virtual void selectUserSessionIdPage(qint64 afterRowId, int limit, qint64 *lastRowId,
        const std::function<void(qint64 rowId, const QByteArray &userSessionId)> &visit)
        = 0;
    // The null snapshot when no row has the row id, or the row gives none.
    virtual UserSessionSnapshot selectUserSessionSnapshotByRowId(qint64 rowId) = 0;
    // The user's rows after the row id, in row id order (through the index on the user id).
    virtual QList<UserSessionSnapshotRow> selectUserSessionSnapshotsByUserId(qint64 userId, qint64 afterRowId)
        = 0;
    // The user's rows after the row id that follow the position newest first (by last access,
    // then by row id, both descending; through the index on the user id and last access), at
    // most the limit (at least 1). A row that gives no snapshot is left out; the position moves
    // to the last row read, left out or not, and is at the end when fewer rows than the limit
    // were left.
    virtual QList<UserSessionSnapshotRow> selectNewestUserSessionSnapshotsOfUser(
        qint64 userId, qint64 afterRowId, int limit, UserSessionSnapshotNewestFirstPosition *position)
        = 0;
    // The largest row id among the user's rows; 0 when the user has none.
    virtual qint64 selectLastUserSessionSnapshotRowIdOfUser(qint64 userId) = 0;
    // The number of rows after the row id in row id order, at most the limit (at least 1): a
    // count of bounded cost, a page at a time. lastRowId is set to the last row counted (left as
    // it is when none was).
    virtual qint64 selectUserSessionSnapshotCountAfterRowId(qint64 afterRowId, int limit, qint64 *lastRowId)
        = 0;
    // The null snapshot when none is stored under the id. Also a row that holds the id's digits
    // in any case or as text, as a restore reads it; the row as written comes first.
    virtual UserSessionSnapshot selectUserSessionSnapshotByUserSessionId(const QByteArray &userSessionId) = 0;
    // Fails when the session id is already stored.
    virtual void insertUserSessionSnapshot(const UserSessionSnapshot &snapshot) = 0;
    // Sets the last access of the row of the session id, keeping its row id; no row has it:
    // nothing.
    virtual void updateUserSessionSnapshotLastAccessedByClientUtcMillis(
        const QByteArray &userSessionId, qint64 lastAccessedByClientUtcMillis)
        = 0;
    // The rows of the session id, also one that holds the id's digits in any case or as text.
    virtual void deleteUserSessionSnapshotByUserSessionId(const QByteArray &userSessionId) = 0;
    // No row has it: nothing.
    virtual void deleteUserSessionSnapshotByRowId(qint64 rowId) = 0;
    virtual void deleteAllUserSessionSnapshots() = 0;
};
