#include "session/TcpConnectionFinder.h"

#include "Engine.h"
#include "FlatSet.h"
#include "SorbelServer.h"
#include "TcpConnectionPool.h"
#include "UserEngine.h"
#include "UserSet.h"
#include "UserToRoomRelationEngine.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QSet>

#include <algorithm>
#include <iterator>

TcpConnectionFinder::TcpConnectionFinder(SorbelServer *server)
    : m_server(server)
{ }

TcpConnection *TcpConnectionFinder::connectionByUserSessionId(const QByteArray &userSessionId) const
{
    if (m_server->userSessionPool()->userSessionByUserSessionId(userSessionId) == nullptr)
        return nullptr;
    return m_server->tcpConnectionPool()->lastConnectionByUserSessionId(userSessionId);
}

TcpConnectionList TcpConnectionFinder::connectionsByUserId(qint64 userId) const
{
    TcpConnectionList result;
    appendConnectionsOfDistinctUsers(QList<qint64> {userId}, &result);
    return result;
}

TcpConnectionList TcpConnectionFinder::connectionsByUserIds(const QList<qint64> &userIds) const
{
    // A connection belongs to one session and a session to one user: each user once is each
    // connection once.
    QList<qint64> distinctUserIds;
    distinctUserIds.reserve(userIds.size());
    QSet<qint64> listed;
    listed.reserve(userIds.size());
    for (const qint64 userId : userIds) {
        if (!listed.contains(userId)) {
            listed.insert(userId);
            distinctUserIds.append(userId);
        }
    }
    TcpConnectionList result;
    appendConnectionsOfDistinctUsers(distinctUserIds, &result);
    return result;
}

TcpConnectionList TcpConnectionFinder::connectionsByRoomId(qint64 roomId) const
{
    TcpConnectionList result;
    appendConnectionsOfDistinctUsers(
        m_server->engine()->userEngine()->userIdsByRoomId(roomId).values(), &result);
    return result;
}

void TcpConnectionFinder::appendConnectionsOfDistinctUsers(
    const QList<qint64> &userIds, TcpConnectionList *result) const
{
    const UserSessionPool *sessionPool = m_server->userSessionPool();
    const TcpConnectionPool *connectionPool = m_server->tcpConnectionPool();
    result->reserve(result->size() + userIds.size());
    for (const qint64 userId : userIds) {
        // Only the sessions with a connection: the others have nothing to give.
        sessionPool->forEachConnectedUserSessionOfUser(userId, [&](UserSession *session) {
            if (TcpConnection *connection
                = connectionPool->lastConnectionByUserSessionId(session->userSessionId()))
                result->append(connection);
        });
    }
}

TcpConnectionList TcpConnectionFinder::connectionsOfCoMembersByUserId(qint64 userId) const
{
    TcpConnectionList result;
    appendConnectionsOfDistinctUsers(coMemberUserIdsToReach(userId, Administrators::Left).values(), &result);
    return result;
}

TcpConnectionList TcpConnectionFinder::connectionsOfAdminsAndCoMembersByUserId(qint64 userId) const
{
    // Not a scan of all users: this runs for every login.
    TcpConnectionList result;
    appendConnectionsOfDistinctUsers(
        coMemberUserIdsToReach(userId, Administrators::Included).values(), &result);
    return result;
}

FlatSet<qint64> TcpConnectionFinder::coMemberUserIdsToReach(
    qint64 userId, Administrators administrators) const
{
    Engine *engine = m_server->engine();
    const UserSessionPool *pool = m_server->userSessionPool();
    if (pool->connectedUserCount() > MaxConnectedUsersWalked) {
        if (administrators == Administrators::Included)
            return engine->userEngine()->adminAndCoMemberUserIdsByUserId(userId);
        return engine->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId);
    }
    // Few users are connected: only they can be reached, and asking each of them costs less
    // than listing everybody the user's rooms hold (in a room of the whole organisation,
    // every account).
    UserToRoomRelationEngine *relations = engine->userToRoomRelationEngine();
    const FlatSet<qint64> roomIds = relations->roomIdsByUserId(userId);
    const FlatSet<qint64> adminIds = administrators == Administrators::Included
        ? engine->userEngine()->adminUserIds()
        : FlatSet<qint64>();
    const auto sharesRoom = [&](qint64 otherUserId) {
        if (roomIds.isEmpty())
            return false;
        if (otherUserId == userId)
            return true;
        const FlatSet<qint64> otherRoomIds = relations->roomIdsByUserId(otherUserId);
        return std::any_of(otherRoomIds.begin(), otherRoomIds.end(),
            [&roomIds](qint64 roomId) { return roomIds.contains(roomId); });
    };
    QList<qint64> userIds;
    pool->forEachConnectedUserId([&](qint64 connectedUserId) {
        if (adminIds.contains(connectedUserId) || sharesRoom(connectedUserId))
            userIds.append(connectedUserId);
    });
    return FlatSet<qint64>(userIds);
}

TcpConnectionList TcpConnectionFinder::connectionsByClientType(const ClientType &clientType) const
{
    return connectionsOfUserSessions(m_server->userSessionPool()->userSessionsByClientType(clientType));
}

TcpConnectionList TcpConnectionFinder::connectionsOfAllUserSessions() const
{
    return connectionsOfUserSessions(m_server->userSessionPool()->allUserSessions());
}

TcpConnectionList TcpConnectionFinder::connectionsOfUserSessions(const QList<UserSession *> &sessions) const
{
    const TcpConnectionPool *connectionPool = m_server->tcpConnectionPool();
    TcpConnectionList result;
    result.reserve(sessions.size());
    for (UserSession *session : sessions) {
        if (TcpConnection *connection
            = connectionPool->lastConnectionByUserSessionId(session->userSessionId()))
            result.append(connection);
    }
    return result;
}
