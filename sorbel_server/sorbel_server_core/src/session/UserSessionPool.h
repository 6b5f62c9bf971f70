#pragma once

#include "ClientType.h"
#include "session/UserSessionsOfUser.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <set>
#include <unordered_map>

class PendingUserSessionRestorer;
class SorbelServer;
class TcpConnection;
class UserSession;

// The registry of every live UserSession: creates them (and owns them as their parent),
// finds them by id, by id hash, by user, by room and by client type, re-emits every session
// signal with the session as argument, and tells a session when its last frame-protocol
// connection goes. One per server. Main thread only.
//
// A user holds at most MaxWebUserSessionsPerUser Web sessions and MaxDeviceUserSessionsPerUser
// device sessions (mobile ones with a device token): a new one of a full kind ends the least
// recently used one of that kind (made, logged in to or touched least recently), as any session
// ends. A session restored from its stored row counts as used at its stored last access, before
// every session made or used since the start: a restore never ends one of those. No operation
// walks a user's sessions unless it lists them all (userSessionsByUserId): sessionVisits()
// counts the sessions that the operations have visited, so a test can show it.
//
// A session that a request or the bound ends is ended in two steps: at once it leaves the
// lookups by device and the bound and userSessionIsEnding is emitted (the session preserver
// deletes its stored row there, in the turn's transaction, so that the answer the gate releases
// after that COMMIT is told of a durable end); once the turn's outcome is known, and the turn's
// answers with it are out, it is deleted, which closes its connections.
class UserSessionPool : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxWebUserSessionsPerUser = 64;
    static constexpr int MaxDeviceUserSessionsPerUser = 64;

    // What bounds a session: Web, Device (mobile with a device token) or nothing (Other).
    enum class UserSessionKind {
        Other,
        Web,
        Device,
    };
    static UserSessionKind userSessionKindOf(const ClientType &clientType, const QString &clientDeviceToken);

    // A child of the server; follows the server's connection pool, which must exist.
    explicit UserSessionPool(SorbelServer *server);
    ~UserSessionPool() override;

    // Makes, registers and announces a session (userSessionCreated) as the most recently used
    // of its kind. While stored sessions are being restored, the user's come back first (for a
    // Web or device session). When
    // the user already holds the most sessions of its kind, the least recently used of them
    // ends (endUserSession).
    UserSession *createUserSession(qint64 userId, const QByteArray &userSessionId,
        const ClientType &clientType, const QString &clientDeviceToken, const QString &voIpDeviceToken,
        const QByteArray &pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate);
    // The same for a session that comes back from its stored row, as the least recently used of
    // its kind. Restored newest first, a user's sessions keep the order of their last accesses.
    // Null, and nothing is made, when the user's sessions of its kind fill the bound already:
    // they were all used more recently.
    UserSession *restoreUserSession(qint64 userId, const QByteArray &userSessionId,
        const ClientType &clientType, const QString &clientDeviceToken, const QString &voIpDeviceToken,
        const QByteArray &pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate);

    // Ends the session for a request or the bound (see above); a session that is ending
    // already is left as it is.
    void endUserSession(UserSession *session);
    // Ended by endUserSession and not gone yet.
    bool isUserSessionEnding(const UserSession *session) const;

    // Null when there is none. While stored sessions are being restored, the lookups by id, by
    // id hash and by user (and the listings) restore the sessions they are about first: a
    // session still waiting is found (and can be ended) as one restored already.
    UserSession *userSessionByUserSessionId(const QByteArray &userSessionId) const;
    UserSession *userSessionByUserSessionIdHash(const QByteArray &userSessionIdHash) const;
    // Calls found with what userSessionByUserSessionIdHash finds, as soon as that lookup reads
    // no more than a few stored rows: at once, or, while stored sessions are being restored and
    // their ids have not been read yet, on a later turn once they have been (in slices: no turn
    // reads them all). Not called when the context or the pool has gone by then.
    void userSessionByUserSessionIdHashWhenReady(const QByteArray &userSessionIdHash, QObject *context,
        std::function<void(UserSession *)> found) const;
    // Whether a session of the id is listed now; restores nothing.
    bool hasUserSession(const QByteArray &userSessionId) const
    {
        return m_sessionsById.contains(userSessionId);
    }
    // The not yet evicted session of the user's device (client type and device token); null
    // when there is none or the token is empty. One lookup, however many sessions the user has.
    UserSession *userSessionByDevice(
        qint64 userId, const ClientType &clientType, const QString &clientDeviceToken) const;
    // The user's not yet evicted sessions with this client device token (none for an empty one).
    QList<UserSession *> userSessionsByClientDeviceToken(
        qint64 userId, const QString &clientDeviceToken) const;
    // No defined order.
    QList<UserSession *> allUserSessions() const;
    qsizetype userSessionCount() const { return m_sessionsById.size(); }
    QList<UserSession *> userSessionsByClientType(const ClientType &clientType) const;
    // All the user's sessions: it walks them, so it is not for what runs per login or request.
    QList<UserSession *> userSessionsByUserId(qint64 userId) const;
    // The number of the user's sessions, and whether one of them is a Web session.
    qsizetype userSessionCountOfUser(qint64 userId) const;
    bool hasWebUserSession(qint64 userId) const;
    // Calls visit with each session of the user that has a frame-protocol connection bound to
    // it, without making a list. visit must not make or end sessions.
    template<typename Visit> void forEachConnectedUserSessionOfUser(qint64 userId, Visit &&visit) const
    {
        if (const UserSessionsOfUser *user = userSessionsOfUser(userId)) {
            user->connectedSessions.forEach([&](UserSession *session) {
                ++m_sessionVisits;
                visit(session);
            });
        }
    }
    // The number of users with at least one session that has a frame-protocol connection.
    qsizetype connectedUserCount() const { return m_connectedUserIds.size(); }
    // How many times so far a frame-protocol connection was bound to a session: what was found
    // among the connected users holds while it stays the same.
    qint64 connectionBindCount() const { return m_connectionBindCount; }
    // Calls visit with the id of each such user, in no defined order, without making a list.
    // visit must not make or end sessions, nor bind or lose connections.
    template<typename Visit> void forEachConnectedUserId(Visit &&visit) const
    {
        for (const qint64 userId : m_connectedUserIds)
            visit(userId);
    }
    // Likewise each session of the user whose intercom summary names a room.
    template<typename Visit> void forEachUserSessionWithIntercomOfUser(qint64 userId, Visit &&visit) const
    {
        if (const UserSessionsOfUser *user = userSessionsOfUser(userId)) {
            user->sessionsWithIntercom.forEach([&](UserSession *session) {
                ++m_sessionVisits;
                visit(session);
            });
        }
    }
    // The sessions of each id in turn; an id listed twice lists its sessions twice.
    QList<UserSession *> userSessionsByUserIds(const QList<qint64> &userIds) const;
    // The sessions of the members of each room in turn, each session once. It lists every member
    // of the rooms: not for a room of the whole organisation in one turn.
    QList<UserSession *> userSessionsByRoomIds(const QList<qint64> &roomIds) const;
    // The number of users with at least one listed session that has a client device token (what
    // a push can reach), and the ids of such users above afterUserId, ascending, at most limit
    // of them: those users a slice at a time, however many there are. Sessions that wait to be
    // restored are not among them.
    // The sessions with an intercom summary that names a room among the sessions that
    // userSessionsByRoomIds lists, in its order: the only ones that can receive what is streamed
    // to the rooms. It looks at the users who have such a session, or at the rooms' members when
    // they are fewer, not at both.
    QList<UserSession *> userSessionsWithIntercomByRoomIds(const QList<qint64> &roomIds) const;
    // Every session whose intercom summary names a room, by user ascending: a walk that only
    // those can change need not visit (or restore) every session.
    QList<UserSession *> userSessionsWithIntercom() const;
    qsizetype userWithClientDeviceTokenCount() const
    {
        return qsizetype(m_userIdsWithClientDeviceToken.size());
    }
    QList<qint64> userIdsWithClientDeviceTokenAfter(qint64 afterUserId, int limit) const;
    // Likewise the users with at least one listed Web session.
    QList<qint64> userIdsWithWebUserSessionAfter(qint64 afterUserId, int limit) const;

    // The session was used (a request, a touch, a login from its device): it becomes the most
    // recently used of its kind, and userSessionUsed is emitted.
    void useUserSession(UserSession *session);

    // Sessions visited by the operations so far: one per lookup, insertion, use or eviction,
    // one per session walked.
    qint64 sessionVisits() const { return m_sessionVisits; }

    // Makes room in every lookup for that many sessions more than are listed, at once: a
    // restore that is to bring back its stored sessions lists them without a lookup growing
    // (which copies all it holds in one turn) on the way.
    void reserveUserSessions(qsizetype count);
    // How many sessions every lookup holds without growing.
    qsizetype userSessionCapacity() const;

    // Asked while stored sessions are being restored; null (the default) once they are. Setting
    // null in place of a restorer announces pendingUserSessionRestoreEnded.
    void setPendingUserSessionRestorer(PendingUserSessionRestorer *restorer);
    PendingUserSessionRestorer *pendingUserSessionRestorer() const { return m_pendingRestorer; }

    // Interval of the UDP key renewals of sessions made from now on. Tests shorten it.
    void setUdpCryptKeyRenewalIntervalInMillis(qint64 intervalInMillis);
    qint64 udpCryptKeyRenewalIntervalInMillis() const { return m_udpCryptKeyRenewalIntervalInMillis; }

signals:
    void userSessionCreated(UserSession *session);
    // useUserSession: the session was used (its last access may have moved).
    void userSessionUsed(UserSession *session);
    // A restored session's first frame-protocol connection has bound it: its UDP key renewals
    // have started (a new session's start before userSessionCreated).
    void userSessionUdpCryptKeyRenewalsStarted(UserSession *session);
    // endUserSession: the session is ending; it is still listed, and is deleted on a later turn.
    void userSessionIsEnding(UserSession *session);
    // The session is still listed while this is emitted.
    void userSessionIsAboutToBeDestroyed(UserSession *session);
    void userSessionIdleStateChanged(UserSession *session);
    void userSessionUserIntercomSummaryChanged(UserSession *session);
    void userSessionDiagnosticSettingsChanged(UserSession *session);
    void userSessionUdpCryptKeyChanged(UserSession *session);
    void userSessionClientDeviceTokenChanged(UserSession *session);
    void userSessionVoIpDeviceTokenChanged(UserSession *session);
    void userSessionPushNotificationEncryptionKeyChanged(UserSession *session);
    void userPushNotificationOptionsChanged(UserSession *session);
    // The last frame-protocol connection of the session is being destroyed; the session has
    // not reacted yet and still lists the connection.
    void lastConnectionForUserSessionIsAboutToBeDestroyed(UserSession *session);
    // No stored session waits to be restored any more (the restore has ended or its restorer is
    // gone). Emitted while the restorer may still be finishing: what waited for it should run
    // in a later turn.
    void pendingUserSessionRestoreEnded();

private slots:
    void onConnectionIsAboutToBeDestroyed(TcpConnection *connection);
    void onConnectionUserSessionIdSet(TcpConnection *connection);

private:
    friend class UserSession;

    // What a listed session tells the pool of itself, before its own signal goes out.
    void onUserSessionIsAboutToBeDestroyed(UserSession *session);
    void onUserSessionIdleStateChanged(UserSession *session);
    void onUserSessionUserIntercomSummaryChanged(UserSession *session);
    void onUserSessionDiagnosticSettingsChanged(UserSession *session);
    void onUserSessionUdpCryptKeyChanged(UserSession *session);
    void onUserSessionClientDeviceTokenChanged(UserSession *session);
    void onUserSessionVoIpDeviceTokenChanged(UserSession *session);
    void onUserSessionPushNotificationEncryptionKeyChanged(UserSession *session);
    void onUserSessionPushNotificationOptionsChanged(UserSession *session);

    // How the pool holds one session.
    struct Registration
    {
        UserSessionKind kind = UserSessionKind::Other;
        // Under which the session is listed by token; empty when it is not.
        QString indexedClientDeviceToken;
        // Ended (for a request, or for a newer session of its kind); gone on a later turn. It
        // has left its kind's table and the index by token.
        bool isEnding = false;
        // Counted in its user's clientDeviceTokenSessionCount: its token is not empty. Ending
        // does not change it, for the session is still listed.
        bool hasClientDeviceToken = false;
    };
    // Where a new session enters its kind's order of use.
    enum class UserSessionEntry {
        MostRecentlyUsed,
        LeastRecentlyUsed,
    };

    // The one lookup by id or by id hash: the session listed under the key in the index, else,
    // while the restore runs, the one that the restore brings back for it.
    using RestorePending = void (PendingUserSessionRestorer::*)(const QByteArray &);
    UserSession *findUserSession(const QHash<QByteArray, UserSession *> &index, const QByteArray &key,
        RestorePending restorePending) const;
    UserSession *makeUserSession(UserSessionEntry entry, qint64 userId, const QByteArray &userSessionId,
        const ClientType &clientType, const QString &clientDeviceToken, const QString &voIpDeviceToken,
        const QByteArray &pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate);
    void registerUserSession(UserSession *session, UserSessionEntry entry);
    const UserSessionsOfUser *userSessionsOfUser(qint64 userId) const;
    // Takes the session out of the user's connected sessions, and the user out of the
    // connected users when it was the last.
    void forgetConnectedUserSession(UserSession *session, UserSessionsOfUser &user);
    UserSessionsOfUser &obtainUserSessionsOfUser(qint64 userId);
    // Lists the session in its kind's table; as the most recently used, it ends the least
    // recently used one of a full kind.
    void enterKind(UserSession *session, Registration &registration, UserSessionsOfUser &user,
        UserSessionEntry entry = UserSessionEntry::MostRecentlyUsed);
    // A kind's table of the user; null for a kind without a bound.
    static BoundedLruTable<UserSession *, char> *kindTable(UserSessionsOfUser &user, UserSessionKind kind);
    void leaveKind(UserSession *session, Registration &registration, UserSessionsOfUser &user);
    void indexClientDeviceToken(UserSession *session, Registration &registration, UserSessionsOfUser &user);
    void unindexClientDeviceToken(UserSession *session, Registration &registration, UserSessionsOfUser &user);
    // Counts the listed session among its user's sessions with a client device token when it
    // has one, or no longer; keeps the users that have such a session.
    void countClientDeviceToken(UserSession *session, Registration &registration, bool hasClientDeviceToken);
    // Ends the least recently used session of a full kind, which its table has let go.
    void evictUserSession(UserSession *session);
    // What every end shares, once the session is marked as ending: see the class comment.
    void finishEndingUserSession(UserSession *session, Registration &registration);

    SorbelServer *m_server = nullptr;
    QHash<QByteArray, UserSession *> m_sessionsById;
    QHash<QByteArray, UserSession *> m_sessionsByIdHash;
    std::unordered_map<qint64, UserSessionsOfUser> m_sessionsByUserId;
    QHash<const UserSession *, Registration> m_registrations;
    // The users whose connectedSessions is not empty.
    QSet<qint64> m_connectedUserIds;
    qint64 m_connectionBindCount = 0;
    // The users whose clientDeviceTokenSessionCount is not zero, ordered so that they can be
    // walked a slice at a time while they change.
    std::set<qint64> m_userIdsWithClientDeviceToken;
    // The users whose sessionsWithIntercom is not empty, ascending.
    std::set<qint64> m_userIdsWithIntercom;
    // The users whose webSessionCount is not zero, ascending.
    std::set<qint64> m_userIdsWithWebUserSession;
    PendingUserSessionRestorer *m_pendingRestorer = nullptr;
    mutable qint64 m_sessionVisits = 0;
    qint64 m_udpCryptKeyRenewalIntervalInMillis;
};
