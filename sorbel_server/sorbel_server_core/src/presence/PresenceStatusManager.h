#pragma once

#include "PresenceStatus.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QtGlobal>

class SorbelServer;
class TcpConnection;
class UserSession;

// Keeps the presence status each user's clients chose and derives from it, and from the state
// of the user's sessions (none, idle, connected, in intercom audio), the one final status that
// every other client shows. A change of a user's final status goes to the connections of the
// user's co-members and of all administrators as a PresenceStatusChangedEvent with that one
// user.
//
// Session and connection changes schedule a refresh of the user on a later event-loop turn, so
// that the refresh sees their outcome (a destroyed session is gone, a lost connection is no
// longer listed). A user scheduled again before the refresh is refreshed once; the scheduled
// users are refreshed in the order scheduled, RefreshSliceSize per turn at most, so that the
// users of a restore (every stored session at once) do not make one long turn. A turn also stops
// once the changes it has sent have reached RefreshMembersPerSlice users (the co-members and
// administrators looked up for each), so that in a room of the whole organisation the end of
// many sessions at once is told a few users per turn, not a slice of users times every member.
//
// Both hashes grow by one entry per user that ever chose a status or had one derived; the
// final statuses have room for as many users as the session pool has for sessions, so that
// while a restore fills the pool (which makes room for its sessions first) they do not grow
// either, each growth copying all they hold in one turn. Main thread only.
class PresenceStatusManager : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype RefreshSliceSize = 128;
    static constexpr qsizetype RefreshMembersPerSlice = 8192;

    // A child of the server; follows the server's session pool and connection pool, which must
    // exist.
    explicit PresenceStatusManager(SorbelServer *server);

    // Stores the status the user's client chose (any value, replacing the previous one) and
    // schedules a refresh of the user.
    void setPresenceStatus(qint64 userId, const PresenceStatus &presenceStatus);
    // The cached final status; for a user without one it is derived and cached, and nothing
    // is sent.
    PresenceStatus finalPresenceStatus(qint64 userId);

    // Whether no session of the list shows the user present: a Web session always does, any
    // other one when it is not idle and has a frame-protocol connection.
    bool isEveryNonWebUserSessionIsIdleOrNoConnections(const QList<UserSession *> &sessions) const;
    // The same for all the user's sessions, without walking those that have no connection.
    bool isEveryNonWebUserSessionOfUserIdleOrWithoutConnection(qint64 userId) const;
    // How many users' final statuses are held without growing.
    qsizetype finalPresenceStatusCapacity() const { return m_finalPresenceStatuses.capacity(); }
    // The turns that have refreshed scheduled users so far, and the most users one of them
    // refreshed.
    qint64 refreshSliceCount() const { return m_refreshSliceCount; }
    qsizetype largestRefreshSlice() const { return m_largestRefreshSlice; }
    // The most users that the changes of one turn's refreshes were sent to (or, where only the
    // connected users were looked at, reached).
    qsizetype mostMembersReachedInASlice() const { return m_mostMembersReachedInASlice; }

public slots:
    // A connection was bound to its session after login: refreshes the session's user.
    void onUserSessionIdSet(TcpConnection *connection);
    // Refreshes the session's user (taken now) on a later turn.
    void scheduleRefresh(UserSession *session);
    void scheduleRefreshByUserId(qint64 userId);
    // Derives the user's final status and, when it differs from the cached one, caches it and
    // tells the user's co-members and the administrators.
    void refreshFinalPresenceStatus(qint64 userId);

private:
    // As refreshFinalPresenceStatus; the number of users looked up to tell (0 when unchanged).
    qsizetype refreshAndCountReached(qint64 userId);
    void refreshPendingSlice();
    PresenceStatus determineFinalPresenceStatus(qint64 userId) const;
    void cacheFinalPresenceStatus(qint64 userId, const PresenceStatus &status);

    SorbelServer *m_server = nullptr;
    QHash<qint64, PresenceStatus> m_chosenPresenceStatuses;
    QHash<qint64, PresenceStatus> m_finalPresenceStatuses;
    // The users scheduled and not yet refreshed: as a set, and in the order scheduled.
    QSet<qint64> m_pendingRefreshUserIds;
    QList<qint64> m_pendingRefreshOrder;
    qint64 m_refreshSliceCount = 0;
    qsizetype m_largestRefreshSlice = 0;
    qsizetype m_mostMembersReachedInASlice = 0;
};
