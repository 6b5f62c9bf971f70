#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>

class GreenTimer;
class SorbelServer;
class UserSession;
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
// Main thread only.
class UserSessionPreserver : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultSaveAllIntervalInMillis = 60000;
    // UTC milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    // A child of the server; follows the server's session pool, which must exist.
    explicit UserSessionPreserver(SorbelServer *server);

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

public slots:
    void saveUserSessionSnapshot(UserSession *session);
    void saveAllUserSessionSnapshots();
    void restoreUserSessionsFromSnapshots();

private slots:
    void onUserSessionIsAboutToBeDestroyed(UserSession *session);

private:
    qint64 currentTimeUtcMillis() const;
    static UserSessionSnapshot snapshotOf(const UserSession *session);

    SorbelServer *m_server = nullptr;
    GreenTimer *m_saveAllTimer = nullptr;
    // Empty: the system clock.
    Clock m_clock;
};
