/*
 * Turns users, rooms or client types into the TcpConnections to send to. Most lookups first settle
 * on a set of distinct user ids, and appendConnectionsOfDistinctUsers then goes from user to
 * connected sessions to one connection each. For rooms and co-members, walksConnectedUsers
 * compares two counts and so decides whether the relations list the members or
 * connectedUserIdsWhere tests each connected user. Lookups by client type, or of all sessions,
 * need no user ids and filter the connected sessions directly. The finder holds only the server
 * pointer, but the way of member lookup is one setting shared by all finders.
 */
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

namespace {

// Read anew at each decision in walksConnectedUsers, so a change also reaches finders that already
// exist.
TcpConnectionFinder::MemberLookup s_memberLookup = TcpConnectionFinder::MemberLookup::Cheaper;

} // namespace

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
    // A single id is distinct by itself and needs no duplicate check.
    appendConnectionsOfDistinctUsers(QList<qint64> {userId}, &result);
    return result;
}

TcpConnectionList TcpConnectionFinder::connectionsByUserIds(const QList<qint64> &userIds) const
{
    // A connection belongs to one session and a session to one user: each user once is each
    // connection once.
    QList<qint64> distinctUserIds;
    distinctUserIds.reserve(userIds.size());
    // The hash only answers whether an id was seen; the list keeps the order of first appearance.
    // Example: 7, 3, 7, 5 becomes 7, 3, 5. A repeated id left in would give the user's connections
    // twice, and so the event twice.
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

TcpConnectionList TcpConnectionFinder::connectionsByDistinctUserIds(const FlatSet<qint64> &userIds) const
{
    TcpConnectionList result;
    // A FlatSet holds each id once, so the hash of connectionsByUserIds is not needed.
    appendConnectionsOfDistinctUsers(userIds.values(), &result);
    return result;
}

TcpConnectionList TcpConnectionFinder::connectionsByRoomId(qint64 roomId) const
{
    TcpConnectionList result;
    appendConnectionsOfDistinctUsers(memberUserIdsToReach(roomId).values(), &result);
    return result;
}

void TcpConnectionFinder::appendConnectionsOfDistinctUsers(
    const QList<qint64> &userIds, TcpConnectionList *result) const
{
    const UserSessionPool *sessionPool = m_server->userSessionPool();
    const TcpConnectionPool *connectionPool = m_server->tcpConnectionPool();
    // One place per user is an estimate: a user with three connected sessions takes three, one
    // without any takes none, and the list grows when needed.
    result->reserve(result->size() + userIds.size());
    for (const qint64 userId : userIds) {
        // Only the sessions with a connection: the others have nothing to give.
        sessionPool->forEachConnectedUserSessionOfUser(userId, [&](UserSession *session) {
            // A session for which the connection pool has no connection is skipped, so the result
            // holds no null pointers.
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
    UserToRoomRelationEngine *relations = engine->userToRoomRelationEngine();
    // Empty when administrators are left out, which lets the bound and the test at the end serve
    // both cases. An administrator who is also a co-member counts twice, which is harmless in an
    // upper bound. Example: 3 administrators and a co-member bound of 100 give 103, so 102
    // connected users are walked, while with 103 the members are listed.
    const FlatSet<qint64> adminIds = administrators == Administrators::Included
        ? engine->userEngine()->adminUserIds()
        : FlatSet<qint64>();
    // Counted room by room, not listed: in a room of the whole organisation, every account.
    if (!walksConnectedUsers(adminIds.size() + relations->coMemberCountBoundByUserId(userId))) {
        if (administrators == Administrators::Included)
            return engine->userEngine()->adminAndCoMemberUserIdsByUserId(userId);
        return relations->coMemberUserIdsByUserId(userId);
    }
    // Either condition is enough. The administrator test comes first, so the relation lookup is
    // spared for those it accepts.
    return connectedUserIdsWhere([&](qint64 connectedUserId) {
        return adminIds.contains(connectedUserId) || relations->isCoMember(userId, connectedUserId);
    });
}

FlatSet<qint64> TcpConnectionFinder::memberUserIdsToReach(qint64 roomId) const
{
    // The count alone decides the way, so the members of a large room are not listed just to be
    // counted.
    UserToRoomRelationEngine *relations = m_server->engine()->userToRoomRelationEngine();
    if (!walksConnectedUsers(relations->memberCountByRoomId(roomId)))
        return relations->userIdsByRoomId(roomId);
    // A null relation means that the connected user is not a member of the room.
    return connectedUserIdsWhere([&](qint64 connectedUserId) {
        return !relations->userToRoomRelationByUserIdAndRoomId(connectedUserId, roomId).isNull();
    });
}

FlatSet<qint64> TcpConnectionFinder::userIdsToReach(const FlatSet<qint64> &userIds) const
{
    // The set then goes back unchanged, users without a connection included; they add nothing when
    // connections are looked up.
    if (!walksConnectedUsers(userIds.size()))
        return userIds;
    return connectedUserIdsWhere([&](qint64 connectedUserId) { return userIds.contains(connectedUserId); });
}

bool TcpConnectionFinder::walksConnectedUsers(qsizetype membersBound) const
{
    switch (s_memberLookup) {
    case MemberLookup::ConnectedUsers:
        return true;
    case MemberLookup::Members:
        return false;
    case MemberLookup::Cheaper:
        break;
    }
    // Strictly fewer: on equal counts the members are listed. A bound of 0 therefore never starts
    // a walk, whatever number of users is connected.
    return m_server->userSessionPool()->connectedUserCount() < membersBound;
}

template<typename IsWanted>
FlatSet<qint64> TcpConnectionFinder::connectedUserIdsWhere(IsWanted &&isWanted) const
{
    // Gathered in a plain list and made into a FlatSet once at the end, instead of one set
    // insertion per user. isWanted runs in the middle of the pool's walk, so it should only read.
    QList<qint64> userIds;
    m_server->userSessionPool()->forEachConnectedUserId([&](qint64 connectedUserId) {
        if (isWanted(connectedUserId))
            userIds.append(connectedUserId);
    });
    return FlatSet<qint64>(userIds);
}

void TcpConnectionFinder::setMemberLookup(MemberLookup lookup)
{
    s_memberLookup = lookup;
}

TcpConnectionFinder::MemberLookup TcpConnectionFinder::memberLookup()
{
    return s_memberLookup;
}

template<typename IsWanted>
TcpConnectionList TcpConnectionFinder::connectionsOfConnectedUserSessionsWhere(IsWanted &&isWanted) const
{
    // Only the sessions with a connection, through the pool's index of connected users: the
    // stored sessions of a whole organisation, restored or not, have nothing to give.
    const UserSessionPool *sessionPool = m_server->userSessionPool();
    const TcpConnectionPool *connectionPool = m_server->tcpConnectionPool();
    TcpConnectionList result;
    sessionPool->forEachConnectedUserId([&](qint64 userId) {
        sessionPool->forEachConnectedUserSessionOfUser(userId, [&](UserSession *session) {
            // The test is made per session, not per user: of a user's Web and Android sessions, a
            // search for Android takes only the second. It comes before the connection lookup,
            // which rejected sessions are spared.
            if (!isWanted(session))
                return;
            if (TcpConnection *connection
                = connectionPool->lastConnectionByUserSessionId(session->userSessionId()))
                result.append(connection);
        });
    });
    return result;
}

TcpConnectionList TcpConnectionFinder::connectionsByClientType(const ClientType &clientType) const
{
    return connectionsOfConnectedUserSessionsWhere(
        [&](const UserSession *session) { return session->clientType() == clientType; });
}

TcpConnectionList TcpConnectionFinder::connectionsOfAllUserSessions() const
{
    // The walk starts from sessions, so a connection that belongs to no session in the pool is not
    // in the result.
    return connectionsOfConnectedUserSessionsWhere([](const UserSession *) { return true; });
}
