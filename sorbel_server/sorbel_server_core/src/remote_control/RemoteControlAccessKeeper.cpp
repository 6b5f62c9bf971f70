/*
 * Keeps, room by room, the users who may control one session's screen, and tells the people
 * concerned about changes. Each change runs in the same order: the map is altered first, then
 * updatePoolConnections matches the pool subscriptions to whether the map is empty, then tell
 * sends the event through TcpConnectionFinder. Two pool signals lead back in: another session's
 * creation leads to a queued onUserSessionCreated, and the end of the own session to
 * disableRemoteControlInAllRooms. The user id in the events is looked up in the pool at sending
 * time, by the own session id.
 */
#include "remote_control/RemoteControlAccessKeeper.h"

#include "SorbelServer.h"
#include "TcpConnectionList.h"
#include "screen_sharing_and_remote_control/RemoteControlEnabledEvent.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QDebug>
#include <QMetaObject>

#include <algorithm>
#include <iterator>

RemoteControlAccessKeeper::RemoteControlAccessKeeper(SorbelServer *server, const QByteArray *ownUserSessionId)
    : m_server(server)
    , m_ownUserSessionId(ownUserSessionId)
{ }

void RemoteControlAccessKeeper::updatePoolConnections()
{
    // Only a keeper with grants listens to the pool: every session has a keeper, and a login
    // or logout would otherwise call every other session's keeper.
    const bool wanted = !m_grantsByRoomId.empty();
    // The created connection stands for both, since the two are made and dropped together.
    if (wanted == bool(m_sessionCreatedConnection))
        return;
    if (!wanted) {
        disconnect(m_sessionCreatedConnection);
        disconnect(m_sessionDestroyedConnection);
        m_sessionCreatedConnection = {};
        m_sessionDestroyedConnection = {};
        return;
    }
    UserSessionPool *pool = m_server != nullptr ? m_server->userSessionPool() : nullptr;
    // Without a pool both handles stay empty, so a later call that finds grants tries again.
    if (pool == nullptr)
        return;
    m_sessionCreatedConnection
        = connect(pool, &UserSessionPool::userSessionCreated, this, [this](UserSession *session) {
              // Only the id goes into the queued call: the session may be gone when it runs.
              // onUserSessionCreated therefore looks the session up again and repeats these
              // checks, as the grants may have been withdrawn in between.
              if (m_grantsByRoomId.empty() || session->userSessionId() == *m_ownUserSessionId)
                  return;
              // After the login has answered and bound the new session's connection.
              QMetaObject::invokeMethod(
                  this,
                  [this, userSessionId = session->userSessionId()] { onUserSessionCreated(userSessionId); },
                  Qt::QueuedConnection);
          });
    m_sessionDestroyedConnection = connect(
        pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this, [this](UserSession *session) {
            // The withdrawal disconnects this very connection while its lambda runs; Qt keeps the
            // slot object alive until the call returns.
            if (session->userSessionId() == *m_ownUserSessionId)
                disableRemoteControlInAllRooms();
        });
}

RemoteControlAccessKeeper::~RemoteControlAccessKeeper() = default;

bool RemoteControlAccessKeeper::setRemoteControlEnabled(qint64 roomId, const FlatSet<qint64> &enabledUserIds)
{
    const auto entry = m_grantsByRoomId.find(roomId);
    if (enabledUserIds.isEmpty()) {
        if (entry != m_grantsByRoomId.end()) {
            // Copied, because the erase destroys the set that the iterator points to and tell
            // still needs its users.
            const FlatSet<qint64> withdrawn = entry->second;
            m_grantsByRoomId.erase(entry);
            updatePoolConnections();
            tell(withdrawn.values(), roomId, {});
        }
        return true;
    }
    if (entry == m_grantsByRoomId.end()) {
        // Only a room without an entry meets the limit: with 1024 rooms held, a 1025th is refused,
        // while replacing or withdrawing the grants of a held room still works.
        if (qsizetype(m_grantsByRoomId.size()) >= MaxRoomCount) {
            qCritical().noquote() << QStringLiteral(
                "Remote control grants refused for room %1: the session already holds grants in %2 rooms.")
                                         .arg(roomId)
                                         .arg(m_grantsByRoomId.size());
            return false;
        }
        m_grantsByRoomId.emplace(roomId, enabledUserIds);
        updatePoolConnections();
        tell(enabledUserIds.values(), roomId, enabledUserIds);
        return true;
    }
    // A repeated set sends nothing.
    if (entry->second == enabledUserIds)
        return true;
    QList<qint64> withdrawn;
    // std::set_difference needs both ranges in ascending order. Example: {1, 2, 3} replaced by {2,
    // 3, 4} leaves {1} as withdrawn; users 2, 3 and 4 are sent the new set, and user 1 an empty
    // one.
    std::set_difference(entry->second.begin(), entry->second.end(), enabledUserIds.begin(),
        enabledUserIds.end(), std::back_inserter(withdrawn));
    entry->second = enabledUserIds;
    tell(enabledUserIds.values(), roomId, enabledUserIds);
    tell(withdrawn, roomId, {});
    return true;
}

void RemoteControlAccessKeeper::disableRemoteControlInRoom(qint64 roomId)
{
    const auto entry = m_grantsByRoomId.find(roomId);
    if (entry == m_grantsByRoomId.end())
        return;
    const FlatSet<qint64> withdrawn = entry->second;
    m_grantsByRoomId.erase(entry);
    updatePoolConnections();
    tell(withdrawn.values(), roomId, {});
}

bool RemoteControlAccessKeeper::isRemoteControlEnabled(qint64 userId, qint64 roomId) const
{
    const auto entry = m_grantsByRoomId.find(roomId);
    return entry != m_grantsByRoomId.end() && entry->second.contains(userId);
}

FlatSet<qint64> RemoteControlAccessKeeper::enabledUserIds(qint64 roomId) const
{
    const auto entry = m_grantsByRoomId.find(roomId);
    return entry != m_grantsByRoomId.end() ? entry->second : FlatSet<qint64>();
}

void RemoteControlAccessKeeper::disableRemoteControlInAllRooms()
{
    // Emptied first: nothing told below can reach the grants again.
    const std::map<qint64, FlatSet<qint64>> grants = std::move(m_grantsByRoomId);
    // A moved-from map is valid but its content is unspecified; the clear makes sure that
    // updatePoolConnections finds it empty and disconnects.
    m_grantsByRoomId.clear();
    updatePoolConnections();
    for (const auto &[roomId, userIds] : grants)
        tell(userIds.values(), roomId, {});
}

void RemoteControlAccessKeeper::onUserSessionCreated(const QByteArray &userSessionId)
{
    if (m_grantsByRoomId.empty() || userSessionId == *m_ownUserSessionId || m_server == nullptr)
        return;
    const UserSession *session = m_server->userSessionPool()->userSessionByUserSessionId(userSessionId);
    if (session == nullptr)
        return;
    const qint64 userId = session->userId();
    // These are the connections of all the user's sessions, so devices that were already logged in
    // receive the same sets once more.
    const TcpConnectionList connections = TcpConnectionFinder(m_server).connectionsByUserId(userId);
    if (connections.isEmpty())
        return;
    const qint64 allower = allowerUserId();
    for (const auto &[roomId, userIds] : m_grantsByRoomId) {
        if (userIds.contains(userId))
            connections.sendToAll(
                client_server_protocol::RemoteControlEnabledEvent(allower, roomId, userIds));
    }
}

void RemoteControlAccessKeeper::tell(
    const QList<qint64> &userIds, qint64 roomId, const FlatSet<qint64> &enabledUserIds) const
{
    // Nothing is stored for users without a connection. One who still holds a grant gets the set
    // when a new session of theirs is created.
    if (userIds.isEmpty() || m_server == nullptr)
        return;
    const TcpConnectionList connections = TcpConnectionFinder(m_server).connectionsByUserIds(userIds);
    if (connections.isEmpty())
        return;
    connections.sendToAll(
        client_server_protocol::RemoteControlEnabledEvent(allowerUserId(), roomId, enabledUserIds));
}

qint64 RemoteControlAccessKeeper::allowerUserId() const
{
    // Callers check m_server for null first; this lookup does not.
    const UserSession *session = m_server->userSessionPool()->userSessionByUserSessionId(*m_ownUserSessionId);
    return session != nullptr ? session->userId() : -1;
}
