/*
 * Turns signals of the session pool and the connection pool into a queue of user ids, and works
 * that queue off in slices run by zero-delay timers. For each user taken from it, the final status
 * is derived from the sessions as they are at that moment and compared with the cached one; only a
 * difference is cached and sent. The pending set and the pending list hold the same ids: the set
 * tells quickly whether a user is queued, the list keeps the order, so both must change together.
 */
#include "presence/PresenceStatusManager.h"

#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionPool.h"
#include "UserIntercomSummary.h"
#include "intercom/IntercomSummaryManager.h"
#include "presence_status/PresenceStatusChangedEvent.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDebug>
#include <QMap>
#include <QTimer>

#include <algorithm>

PresenceStatusManager::PresenceStatusManager(SorbelServer *server)
    : QObject(server)
    , m_server(server)
{
    UserSessionPool *pool = server->userSessionPool();
    connect(pool, &UserSessionPool::userSessionCreated, this, &PresenceStatusManager::scheduleRefresh);
    // The slot takes only the user id from the session. The queue holds ids and no session
    // pointers, so nothing in it dangles once the session is destroyed.
    connect(pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this,
        &PresenceStatusManager::scheduleRefresh);
    connect(pool, &UserSessionPool::lastConnectionForUserSessionIsAboutToBeDestroyed, this,
        &PresenceStatusManager::scheduleRefresh);
    connect(
        pool, &UserSessionPool::userSessionIdleStateChanged, this, &PresenceStatusManager::scheduleRefresh);
    connect(pool, &UserSessionPool::userSessionUserIntercomSummaryChanged, this,
        &PresenceStatusManager::scheduleRefresh);
    connect(server->tcpConnectionPool(), &TcpConnectionPool::userSessionIdSet, this,
        &PresenceStatusManager::onUserSessionIdSet);
}

void PresenceStatusManager::setPresenceStatus(qint64 userId, const PresenceStatus &presenceStatus)
{
    m_chosenPresenceStatuses.insert(userId, presenceStatus);
    scheduleRefreshByUserId(userId);
}

PresenceStatus PresenceStatusManager::finalPresenceStatus(qint64 userId)
{
    const auto it = m_finalPresenceStatuses.constFind(userId);
    // A hit is as old as the user's last derivation: a change that still waits in the queue does
    // not show here yet.
    if (it != m_finalPresenceStatuses.constEnd())
        return it.value();
    const PresenceStatus status = determineFinalPresenceStatus(userId);
    // The next refresh compares with this value, so it sends an event only if the status has moved
    // on from what was returned here.
    cacheFinalPresenceStatus(userId, status);
    return status;
}

bool PresenceStatusManager::isEveryNonWebUserSessionIsIdleOrNoConnections(
    const QList<UserSession *> &sessions) const
{
    // The loop below would answer true for an empty list, which would read as idle. Callers rule
    // out a user without sessions first.
    if (sessions.isEmpty()) {
        qCritical() << "Must never enter here";
        return false;
    }
    for (const UserSession *session : sessions) {
        // A browser session counts as present: it reports no idleness.
        if (session->clientType() == ClientType::Web)
            return false;
        // An idle session never shows the user present, connected or not, so the connection lookup
        // is spared for it.
        if (session->isIdle())
            continue;
        if (!m_server->tcpConnectionPool()->connectionsByUserSessionId(session->userSessionId()).isEmpty())
            return false;
    }
    return true;
}

void PresenceStatusManager::onUserSessionIdSet(TcpConnection *connection)
{
    const QByteArray userSessionId = connection->userSessionId();
    UserSession *session = m_server->userSessionPool()->userSessionByUserSessionId(userSessionId);
    if (session == nullptr) {
        // The id is a secret; its hash stands for it.
        qCritical().noquote() << "UserSession not found by userSessionId"
                              << UserSession::hashOfUserSessionId(userSessionId).toHex();
        return;
    }
    scheduleRefresh(session);
}

void PresenceStatusManager::scheduleRefresh(UserSession *session)
{
    scheduleRefreshByUserId(session->userId());
}

void PresenceStatusManager::scheduleRefreshByUserId(qint64 userId)
{
    // A user already queued keeps the earlier place; scheduling again does not move it to the
    // back.
    if (m_pendingRefreshUserIds.contains(userId))
        return;
    m_pendingRefreshUserIds.insert(userId);
    m_pendingRefreshOrder.append(userId);
    // Size 1 means that the list was empty before, so a timer is needed. With more entries, an
    // earlier timer or the slice now running already sees to the rest.
    if (m_pendingRefreshOrder.size() == 1)
        QTimer::singleShot(0, this, &PresenceStatusManager::refreshPendingSlice);
}

void PresenceStatusManager::refreshPendingSlice()
{
    // A restore schedules every restored user at once: a slice per turn, so that the turns
    // between them serve the connections. At least one user per turn.
    qsizetype count = 0;
    qsizetype reached = 0;
    // Both limits are tested before a user is taken, so the last one may overshoot. With 5000
    // members reached per changed user, the tests see 0, then 5000, then 10000: two users are
    // refreshed and the turn ends. Unchanged users add 0, so a slice of them ends at
    // RefreshSliceSize.
    while (!m_pendingRefreshOrder.isEmpty() && count < RefreshSliceSize && reached < RefreshMembersPerSlice) {
        const qint64 userId = m_pendingRefreshOrder.takeFirst();
        // Leaves the set before the refresh, so that a change arriving during it can queue the
        // user again instead of being taken for a duplicate.
        m_pendingRefreshUserIds.remove(userId);
        ++count;
        reached += refreshAndCountReached(userId);
    }
    if (!m_pendingRefreshOrder.isEmpty())
        QTimer::singleShot(0, this, &PresenceStatusManager::refreshPendingSlice);
    else
        m_pendingRefreshOrder.squeeze();
    ++m_refreshSliceCount;
    m_largestRefreshSlice = std::max(m_largestRefreshSlice, count);
    m_mostMembersReachedInASlice = std::max(m_mostMembersReachedInASlice, reached);
}

void PresenceStatusManager::refreshFinalPresenceStatus(qint64 userId)
{
    refreshAndCountReached(userId);
}

qsizetype PresenceStatusManager::refreshAndCountReached(qint64 userId)
{
    const PresenceStatus status = determineFinalPresenceStatus(userId);
    // A user without a cached status counts as Offline, so one who is derived as Offline gets
    // neither an entry nor an event.
    if (m_finalPresenceStatuses.value(userId, PresenceStatus::Offline) == status)
        return 0;
    // Cached before the event goes out, so that finalPresenceStatus already agrees with what the
    // clients are told.
    cacheFinalPresenceStatus(userId, status);

    QMap<qint64, PresenceStatus> presenceStatuses;
    presenceStatuses.insert(userId, status);
    const TcpConnectionFinder finder(m_server);
    const FlatSet<qint64> userIdsToReach
        = finder.coMemberUserIdsToReach(userId, TcpConnectionFinder::Administrators::Included);
    finder.connectionsByDistinctUserIds(userIdsToReach)
        .sendToAll(client_server_protocol::PresenceStatusChangedEvent(presenceStatuses));
    return userIdsToReach.size();
}

void PresenceStatusManager::cacheFinalPresenceStatus(qint64 userId, const PresenceStatus &status)
{
    // A user with a session has a status: room for the pool's sessions is room enough.
    const qsizetype sessionCapacity = m_server->userSessionPool()->userSessionCapacity();
    if (m_finalPresenceStatuses.capacity() < sessionCapacity)
        m_finalPresenceStatuses.reserve(sessionCapacity);
    m_finalPresenceStatuses.insert(userId, status);
}

PresenceStatus PresenceStatusManager::determineFinalPresenceStatus(qint64 userId) const
{
    const UserSessionPool *pool = m_server->userSessionPool();
    // Must come first: a user without sessions would pass the idle test below and show as Away,
    // and a chosen status would show for somebody who is not there.
    if (pool->userSessionCountOfUser(userId) == 0)
        return PresenceStatus::Offline;

    // A chosen status other than Available holds while any session exists.
    const PresenceStatus chosen = m_chosenPresenceStatuses.value(userId, PresenceStatus::Available);
    if (!(chosen == PresenceStatus::Available))
        return chosen;

    // Tested before the intercom, so a user whose sessions are all idle shows as Away even while
    // audio is flowing.
    if (isEveryNonWebUserSessionOfUserIdleOrWithoutConnection(userId))
        return PresenceStatus::Away;
    // Intercom audio counts as a meeting; camera pictures do not.
    const UserIntercomSummary summary
        = m_server->intercomSummaryManager()->userIntercomSummaryByUserId(userId);
    // One direction is enough: a user who only listens is as busy as one who only speaks.
    if (!summary.roomIdsToReceiveAudioFrom().isEmpty() || !summary.roomIdsToStreamAudioTo().isEmpty())
        return PresenceStatus::BusyMeeting;
    return PresenceStatus::Available;
}

bool PresenceStatusManager::isEveryNonWebUserSessionOfUserIdleOrWithoutConnection(qint64 userId) const
{
    // As the list form decides it, from what the pool keeps per user: a Web session shows the
    // user present, and so does a session that is not idle and has a connection; a session
    // without a connection shows nothing. No walk of the user's other sessions.
    const UserSessionPool *pool = m_server->userSessionPool();
    // Asked separately because the walk below visits connected sessions only and would miss a Web
    // session without a connection.
    if (pool->hasWebUserSession(userId))
        return false;
    // Stays true when the walk visits nobody, so a user whose sessions have all lost their
    // connections counts as idle. With one connected idle session and one active session without a
    // connection, only the first is visited and the result is true.
    bool isEveryIdle = true;
    pool->forEachConnectedUserSessionOfUser(userId, [&isEveryIdle](const UserSession *session) {
        if (!session->isIdle())
            isEveryIdle = false;
    });
    return isEveryIdle;
}
