#pragma once

#include "UserSessionSnapshot.h"
#include "UserSessionSnapshotNewestFirstPosition.h"
#include "UserSessionSnapshotRow.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

// The persisted login sessions, which outlive a restart of the server. It announces nothing.
// Reached through Engine; only the engine creates the implementation.
class UserSessionSnapshotEngine : public QObject
{
public:
    explicit UserSessionSnapshotEngine(QObject *parent)
        : QObject(parent)
    { }

    // Reads every snapshot and empties the table.
    virtual QList<UserSessionSnapshot> allUserSessionSnapshots() = 0;
    // Reads every snapshot and leaves the rows in place: a restore that takes several turns
    // loses none of them if it is cut short.
    virtual QList<UserSessionSnapshot> readAllUserSessionSnapshots() = 0;
    // A page of a walk over the rows in their order, leaving them in place: the rows after the
    // row id, at most the limit. *lastRowId becomes the row id of the last row read (an
    // unreadable row, left out, counts) and stays as it was at the end of the table. With
    // strayRows, the rows that no session id reaches (unreadable, or with the id stored in
    // another form than the one written) go there instead, with the null snapshot when they
    // give none.
    virtual QList<UserSessionSnapshotRow> readUserSessionSnapshotPage(
        qint64 afterRowId, int limit, qint64 *lastRowId, QList<UserSessionSnapshotRow> *strayRows)
        = 0;
    // A page of a walk over the rows' ids in row-id order: the row id and session id of each
    // row after the row id whose id can be read, at most the limit of rows read. *lastRowId
    // becomes the row id of the last row read and stays as it was at the end of the table.
    // Only the ids are read.
    virtual void visitUserSessionIdPage(qint64 afterRowId, int limit, qint64 *lastRowId,
        const std::function<void(qint64 rowId, const QByteArray &userSessionId)> &visit)
        = 0;
    // The null snapshot when no row has the row id (or the row gives none).
    virtual UserSessionSnapshot userSessionSnapshotByRowId(qint64 rowId) = 0;
    // A page of the user's rows after the row id, newest first (by last access, then by row
    // id), from the position on, at most the limit; the position moves past the rows read (an
    // unreadable row, left out, counts) and is at the end when no row is left.
    virtual QList<UserSessionSnapshotRow> readNewestUserSessionSnapshotsOfUser(
        qint64 userId, qint64 afterRowId, int limit, UserSessionSnapshotNewestFirstPosition *position)
        = 0;
    // The row id of the user's last row; 0 when the user has none.
    virtual qint64 lastUserSessionSnapshotRowIdOfUser(qint64 userId) = 0;
    // The number of stored rows (read or not) after the row id in row id order, at most the
    // limit, without reading them; lastRowId is set to the last row counted (left as it is when
    // none was). Counting them all takes a call per limit's worth of rows.
    virtual qint64 userSessionSnapshotCountAfterRowId(qint64 afterRowId, int limit, qint64 *lastRowId) = 0;
    // The null snapshot when none is stored under the id. Also a row that holds the id's digits
    // in any case or as text (any form a restore reads as that session); the row as written first.
    virtual UserSessionSnapshot userSessionSnapshotByUserSessionId(const QByteArray &userSessionId) = 0;
    // Replaces the table's content; snapshots of users that no longer exist are dropped.
    virtual void replaceAllUserSessionSnapshots(const QList<UserSessionSnapshot> &snapshots) = 0;
    virtual void createOrUpdateUserSessionSnapshot(const UserSessionSnapshot &snapshot) = 0;
    // Sets the last access of the row of the session id, in place; nothing when there is none.
    virtual void updateUserSessionSnapshotLastAccess(
        const QByteArray &userSessionId, qint64 lastAccessedByClientUtcMillis)
        = 0;
    // Also a row that holds the id's digits in any case or as text: an ended session's row is
    // gone in whichever form it was stored.
    virtual void deleteUserSessionSnapshotByUserSessionId(const QByteArray &userSessionId) = 0;
    // The row of the row id; nothing when there is none.
    virtual void deleteUserSessionSnapshotByRowId(qint64 rowId) = 0;
};
