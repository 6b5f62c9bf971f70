/*
 * Declares the engine through which stored user session snapshots are read, replaced and deleted.
 * Reading calls fetch them whole, in pages, by user or by a single id; changing calls work on one
 * snapshot or on the whole table. One name hides a change: allUserSessionSnapshots also clears the
 * table it reads. The class caches no snapshots, so a call works on what the table holds at that
 * moment.
 */
#pragma once

#include "UserSessionSnapshotEngine.h"

class Engine;
class EngineEvent;
class Storage;

namespace engine_impl {

// Announces nothing: its signal exists for the engine's uniform relay only.
class UserSessionSnapshotEngineImpl : public UserSessionSnapshotEngine
{
    Q_OBJECT

public:
    // The engine becomes the parent; neither pointer is owned.
    UserSessionSnapshotEngineImpl(Storage *storage, Engine *engine);

    QList<UserSessionSnapshot> allUserSessionSnapshots() override;
    QList<UserSessionSnapshot> readAllUserSessionSnapshots() override;
    QList<UserSessionSnapshotRow> readUserSessionSnapshotPage(
        qint64 afterRowId, int limit, qint64 *lastRowId, QList<UserSessionSnapshotRow> *strayRows) override;
    void visitUserSessionIdPage(qint64 afterRowId, int limit, qint64 *lastRowId,
        const std::function<void(qint64 rowId, const QByteArray &userSessionId)> &visit) override;
    UserSessionSnapshot userSessionSnapshotByRowId(qint64 rowId) override;
    QList<UserSessionSnapshotRow> readNewestUserSessionSnapshotsOfUser(qint64 userId, qint64 afterRowId,
        int limit, UserSessionSnapshotNewestFirstPosition *position) override;
    qint64 lastUserSessionSnapshotRowIdOfUser(qint64 userId) override;
    qint64 userSessionSnapshotCountAfterRowId(qint64 afterRowId, int limit, qint64 *lastRowId) override;
    UserSessionSnapshot userSessionSnapshotByUserSessionId(const QByteArray &userSessionId) override;
    void replaceAllUserSessionSnapshots(const QList<UserSessionSnapshot> &snapshots) override;
    void createOrUpdateUserSessionSnapshot(const UserSessionSnapshot &snapshot) override;
    void updateUserSessionSnapshotLastAccess(
        const QByteArray &userSessionId, qint64 lastAccessedByClientUtcMillis) override;
    void deleteUserSessionSnapshotByUserSessionId(const QByteArray &userSessionId) override;
    void deleteUserSessionSnapshotByRowId(qint64 rowId) override;

signals:
    void engineEvent(const EngineEvent &event);

private:
    // Has to stay alive as long as this object, because the methods fetch the DAO from it anew on
    // each call.
    Storage *m_storage;
    Engine *m_engine;
};

} // namespace engine_impl
