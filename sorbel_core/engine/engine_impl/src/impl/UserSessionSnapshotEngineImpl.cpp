/*
 * Gives access to the stored session snapshots through their DAO, mostly with a single DAO call
 * per method. Three methods do more: allUserSessionSnapshots empties the table after reading it,
 * and the two storing methods delete first and then insert only snapshots whose user exists. A
 * snapshot passed over for lack of a user is dropped without a log line, so callers have to read
 * it back if they need to know.
 */
#include "UserSessionSnapshotEngineImpl.h"

#include "Engine.h"
#include "Storage.h"
#include "UserDao.h"
#include "UserSessionSnapshotDao.h"

namespace engine_impl {

UserSessionSnapshotEngineImpl::UserSessionSnapshotEngineImpl(Storage *storage, Engine *engine)
    : UserSessionSnapshotEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
{ }

// Takes the snapshots out of the table rather than just listing them. The returned list is then
// the only copy, and a second call gives an empty list unless something was stored in between;
// readAllUserSessionSnapshots reads without deleting.
QList<UserSessionSnapshot> UserSessionSnapshotEngineImpl::allUserSessionSnapshots()
{
    UserSessionSnapshotDao *dao = m_storage->userSessionSnapshotDao();
    const QList<UserSessionSnapshot> snapshots = dao->selectAllUserSessionSnapshots();
    dao->deleteAllUserSessionSnapshots();
    return snapshots;
}

QList<UserSessionSnapshot> UserSessionSnapshotEngineImpl::readAllUserSessionSnapshots()
{
    return m_storage->userSessionSnapshotDao()->selectAllUserSessionSnapshots();
}

QList<UserSessionSnapshotRow> UserSessionSnapshotEngineImpl::readUserSessionSnapshotPage(
    qint64 afterRowId, int limit, qint64 *lastRowId, QList<UserSessionSnapshotRow> *strayRows)
{
    return m_storage->userSessionSnapshotDao()->selectUserSessionSnapshotPage(
        afterRowId, limit, lastRowId, strayRows);
}

// Gives the visitor row ids and session ids only, so a caller that needs no more than these gets
// no list of snapshots back.
void UserSessionSnapshotEngineImpl::visitUserSessionIdPage(qint64 afterRowId, int limit, qint64 *lastRowId,
    const std::function<void(qint64 rowId, const QByteArray &userSessionId)> &visit)
{
    m_storage->userSessionSnapshotDao()->selectUserSessionIdPage(afterRowId, limit, lastRowId, visit);
}

UserSessionSnapshot UserSessionSnapshotEngineImpl::userSessionSnapshotByRowId(qint64 rowId)
{
    return m_storage->userSessionSnapshotDao()->selectUserSessionSnapshotByRowId(rowId);
}

QList<UserSessionSnapshotRow> UserSessionSnapshotEngineImpl::readNewestUserSessionSnapshotsOfUser(
    qint64 userId, qint64 afterRowId, int limit, UserSessionSnapshotNewestFirstPosition *position)
{
    return m_storage->userSessionSnapshotDao()->selectNewestUserSessionSnapshotsOfUser(
        userId, afterRowId, limit, position);
}

qint64 UserSessionSnapshotEngineImpl::lastUserSessionSnapshotRowIdOfUser(qint64 userId)
{
    return m_storage->userSessionSnapshotDao()->selectLastUserSessionSnapshotRowIdOfUser(userId);
}

qint64 UserSessionSnapshotEngineImpl::userSessionSnapshotCountAfterRowId(
    qint64 afterRowId, int limit, qint64 *lastRowId)
{
    return m_storage->userSessionSnapshotDao()->selectUserSessionSnapshotCountAfterRowId(
        afterRowId, limit, lastRowId);
}

UserSessionSnapshot UserSessionSnapshotEngineImpl::userSessionSnapshotByUserSessionId(
    const QByteArray &userSessionId)
{
    return m_storage->userSessionSnapshotDao()->selectUserSessionSnapshotByUserSessionId(userSessionId);
}

void UserSessionSnapshotEngineImpl::replaceAllUserSessionSnapshots(
    const QList<UserSessionSnapshot> &snapshots)
{
    UserSessionSnapshotDao *dao = m_storage->userSessionSnapshotDao();
    // The list becomes the whole content of the table: a stored snapshot that is not in it is
    // gone, and an empty list leaves the table empty.
    dao->deleteAllUserSessionSnapshots();
    // Read once per call.
    const FlatSet<qint64> userIds = m_storage->userDao()->selectAllUsers().userIds();
    for (const UserSessionSnapshot &snapshot : snapshots) {
        // A snapshot row refers to its user's row, so snapshots of unknown users are passed over.
        // With users 1 and 2 stored, a list with one snapshot each for users 1, 3 and 2 stores two
        // rows.
        if (userIds.contains(snapshot.userId()))
            dao->insertUserSessionSnapshot(snapshot);
    }
}

void UserSessionSnapshotEngineImpl::createOrUpdateUserSessionSnapshot(const UserSessionSnapshot &snapshot)
{
    UserSessionSnapshotDao *dao = m_storage->userSessionSnapshotDao();
    // An update is a delete followed by an insert, so callers should not count on the row id
    // staying the same. The delete comes before the user check, which also clears away the old
    // snapshot of a user who no longer exists.
    dao->deleteUserSessionSnapshotByUserSessionId(snapshot.userSessionId());
    // A session of a deleted user is not stored again.
    if (!m_storage->userDao()->selectUserByUserId(snapshot.userId()).isNull())
        dao->insertUserSessionSnapshot(snapshot);
}

void UserSessionSnapshotEngineImpl::updateUserSessionSnapshotLastAccess(
    const QByteArray &userSessionId, qint64 lastAccessedByClientUtcMillis)
{
    // Changes the access time alone, without the delete, insert and user check of
    // createOrUpdateUserSessionSnapshot.
    m_storage->userSessionSnapshotDao()->updateUserSessionSnapshotLastAccessedByClientUtcMillis(
        userSessionId, lastAccessedByClientUtcMillis);
}

void UserSessionSnapshotEngineImpl::deleteUserSessionSnapshotByUserSessionId(const QByteArray &userSessionId)
{
    m_storage->userSessionSnapshotDao()->deleteUserSessionSnapshotByUserSessionId(userSessionId);
}

void UserSessionSnapshotEngineImpl::deleteUserSessionSnapshotByRowId(qint64 rowId)
{
    m_storage->userSessionSnapshotDao()->deleteUserSessionSnapshotByRowId(rowId);
}

} // namespace engine_impl
