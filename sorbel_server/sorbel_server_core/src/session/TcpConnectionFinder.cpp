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
    const TcpConnectionList connections
        = m_server->tcpConnectionPool()->connectionsByUserSessionId(userSessionId);
    return connections.isEmpty() ? nullptr : connections.first();
}

TcpConnectionList TcpConnectionFinder::connectionsByUserId(qint64 userId) const
{
    return connectionsOfUserSessions(m_server->userSessionPool()->userSessionsByUserId(userId));
}

TcpConnectionList TcpConnectionFinder::connectionsByUserIds(const QList<qint64> &userIds) const
{
    TcpConnectionList result;
    QSet<TcpConnection *> listed;
    for (const qint64 userId : userIds) {
        for (TcpConnection *connection : connectionsByUserId(userId)) {
            if (!listed.contains(connection)) {
                listed.insert(connection);
                result.append(connection);
            }
        }
    }
    return result;
}

TcpConnectionList TcpConnectionFinder::connectionsByRoomId(qint64 roomId) const
{
    return connectionsByUserIds(m_server->engine()->userEngine()->userIdsByRoomId(roomId).values());
}

TcpConnectionList TcpConnectionFinder::connectionsOfCoMembersByUserId(qint64 userId) const
{
    return connectionsByUserIds(
        m_server->engine()->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId).values());
}

TcpConnectionList TcpConnectionFinder::connectionsOfAdminsAndCoMembersByUserId(qint64 userId) const
{
    const FlatSet<qint64> adminIds
        = m_server->engine()->userEngine()->allUsers().usersByIsAdmin(true).userIds();
    const FlatSet<qint64> coMemberIds
        = m_server->engine()->userToRoomRelationEngine()->coMemberUserIdsByUserId(userId);
    QList<qint64> userIds;
    userIds.reserve(adminIds.size() + coMemberIds.size());
    std::set_union(adminIds.begin(), adminIds.end(), coMemberIds.begin(), coMemberIds.end(),
        std::back_inserter(userIds));
    return connectionsByUserIds(userIds);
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
    TcpConnectionList result;
    for (UserSession *session : sessions) {
        if (TcpConnection *connection = connectionByUserSessionId(session->userSessionId()))
            result.append(connection);
    }
    return result;
}
