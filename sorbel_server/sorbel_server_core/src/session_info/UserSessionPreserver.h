#pragma once

#include "session/PendingUserSessionRestorer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <functional>

class GreenTimer;
class SorbelServer;
class UserSession;
class UserSessionPool;
class UserSessionSnapshot;

// Lets resumable sessions (mobile ones with a device token, and Web ones) survive a restart of
// the server: each is stored as a snapshot row through the engine when it is created and when
// its push addressing changes, all rows are rewritten periodically (which refreshes their last
// access and drops those of sessions that no longer exist), and a session's row is deleted
// when the session ends. On the first event-loop turn after the server has been built, the
// sessions of unexpired snapshots come back with their ids; a restored session expires at its
// last access plus the time-out of its client type, as it would have without the restart.
//
// When the server shuts down its sessions end without the pool's signals, so their rows stay.
//
// The restore reads the rows once and then brings the sessions back user by user in slices
// over event-loop turns (at most a slice's sessions, or its time budget, per turn), so
// connections and requests are served between the slices. Meanwhile the session pool asks it
// for the sessions a lookup is about (by id, by user, by device), which come back at once; each
// stored session comes back exactly once. A user's rows beyond the pool's bound of each kind
// (from before it existed) are trimmed to the newest ones, and the rows of sessions that do not
// come back (expired, of a user that has gone or is not active, trimmed) are deleted. The rows
// of the restored sessions stay as they are: they hold what the sessions were made from.
//
// Main thread only.
class UserSessionPreserver : public QObject, public PendingUserSessionRestorer
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultSaveAllIntervalInMillis = 60000;
    // Stored sessions handled per restore slice, and the time after which a slice yields even
    // before that (a user's sessions are handled together).
    static constexpr int DefaultRestoreSliceSnapshotCount = 500;
    static constexpr qint64 RestoreSliceBudgetInMillis = 20;
    // UTC milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    // A child of the server; follows the server's session pool, which must exist.
    explicit UserSessionPreserver(SorbelServer *server);
    ~UserSessionPreserver() override;

    // Restarts the periodic rewrite with the interval. Tests shorten it.
    void setSaveAllIntervalInMillis(qint64 intervalInMillis);
    qint64 saveAllIntervalInMillis() const;
    // The clock against which snapshots expire at the restore (the system clock unless set).
    // Set it before the first event-loop turn for it to apply to the restore.
    void setClock(Clock clock);

    // Mobile with a device token, or Web.
    static bool isResumable(const UserSession *session);
    // Last access plus the time-out of the snapshot's client type is earlier than the clock's
    // now; a client type without a time-out counts as expired (and is logged).
    bool isUserSessionSnapshotExpired(const UserSessionSnapshot &snapshot) const;

    // Stored sessions per restore slice (at least 1). Tests make it small.
    void setRestoreSliceSnapshotCount(int count);
    // Between the start of the restore and its end.
    bool isRestoring() const { return m_isRestoring; }
    // The restore has run to its end.
    bool isRestoreFinished() const { return m_hasStartedRestore && !m_isRestoring; }
    // Slices the restore has run so far.
    int restoreSliceCount() const { return m_restoreSliceCount; }

    // PendingUserSessionRestorer
    void restorePendingUserSessionsOfUser(qint64 userId) override;
    void restorePendingUserSessionById(const QByteArray &userSessionId) override;
    void restoreAllPendingUserSessions() override;

signals:
    // A slice of the restore has ended (its number, counted from 1).
    void restoreSliceFinished(int sliceNumber);
    // Every stored session has been handled; the count of those that came back.
    void restoreFinished(int restoredCount);

public slots:
    void saveUserSessionSnapshot(UserSession *session);
    // Skipped while the restore runs: the rows of the sessions still waiting must stay.
    void saveAllUserSessionSnapshots();
    // Reads the rows and starts the restore; its first slice runs at once. Once only.
    void restoreUserSessionsFromSnapshots();

private slots:
    void onUserSessionIsAboutToBeDestroyed(UserSession *session);
    void runRestoreSlice();

private:
    qint64 currentTimeUtcMillis() const;
    static UserSessionSnapshot snapshotOf(const UserSession *session);
    // The user's waiting rows: restored, trimmed or deleted. The number of rows handled.
    qsizetype restorePendingUser(qint64 userId);
    void restoreSnapshot(const UserSessionSnapshot &snapshot);
    void deleteRow(const UserSessionSnapshot &snapshot);
    void finishRestore();

    SorbelServer *m_server = nullptr;
    // The server's; it may go first.
    QPointer<UserSessionPool> m_pool;
    GreenTimer *m_saveAllTimer = nullptr;
    // Empty: the system clock.
    Clock m_clock;

    bool m_hasStartedRestore = false;
    bool m_isRestoring = false;
    int m_restoreSliceSnapshotCount = DefaultRestoreSliceSnapshotCount;
    int m_restoreSliceCount = 0;
    int m_restoredCount = 0;
    // The rows still waiting, by user, and the users in the order the rows came.
    QHash<qint64, QList<UserSessionSnapshot>> m_pendingSnapshotsByUserId;
    QHash<QByteArray, qint64> m_pendingUserIdByUserSessionId;
    QList<qint64> m_pendingUserIds;
    qsizetype m_nextPendingUserIndex = 0;
    // The session being made from its row: its row is not written again.
    QByteArray m_userSessionIdBeingRestored;
};
