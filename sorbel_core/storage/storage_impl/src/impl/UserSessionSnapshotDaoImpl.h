#pragma once

#include "UserSessionSnapshotDao.h"

namespace storage_impl {

class DaoContext;

// Table USER_SESSION_SNAPSHOT. Session ids are stored as lower-case hexadecimal digits in a
// BLOB.
class UserSessionSnapshotDaoImpl : public UserSessionSnapshotDao
{
public:
    // Creates the table when missing.
    explicit UserSessionSnapshotDaoImpl(DaoContext *daoContext);

    QList<UserSessionSnapshot> selectAllUserSessionSnapshots() override;
    QList<UserSessionSnapshotRow> selectUserSessionSnapshotPage(
        qint64 afterRowId, int limit, qint64 *lastRowId, QList<UserSessionSnapshotRow> *strayRows) override;
    void selectUserSessionIdPage(qint64 afterRowId, int limit, qint64 *lastRowId,
        const std::function<void(qint64 rowId, const QByteArray &userSessionId)> &visit) override;
    UserSessionSnapshot selectUserSessionSnapshotByRowId(qint64 rowId) override;
    QList<UserSessionSnapshotRow> selectUserSessionSnapshotsByUserId(
        qint64 userId, qint64 afterRowId) override;
    QList<UserSessionSnapshotRow> selectNewestUserSessionSnapshotsOfUser(qint64 userId, qint64 afterRowId,
        int limit, UserSessionSnapshotNewestFirstPosition *position) override;
    qint64 selectLastUserSessionSnapshotRowIdOfUser(qint64 userId) override;
    qint64 selectUserSessionSnapshotCountAfterRowId(qint64 afterRowId, int limit, qint64 *lastRowId) override;
    UserSessionSnapshot selectUserSessionSnapshotByUserSessionId(const QByteArray &userSessionId) override;
    void insertUserSessionSnapshot(const UserSessionSnapshot &snapshot) override;
    void updateUserSessionSnapshotLastAccessedByClientUtcMillis(
        const QByteArray &userSessionId, qint64 lastAccessedByClientUtcMillis) override;
    void deleteUserSessionSnapshotByUserSessionId(const QByteArray &userSessionId) override;
    void deleteUserSessionSnapshotByRowId(qint64 rowId) override;
    void deleteAllUserSessionSnapshots() override;

private:
    DaoContext *m_daoContext;
};

} // namespace storage_impl
