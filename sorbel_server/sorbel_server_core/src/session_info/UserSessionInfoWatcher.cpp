/*
 * Turns signals of the session pool and the connection pool into events for all connections of the
 * session's user. Each signal passes through a schedule method, which copies plain values into a
 * zero-delay timer, and then through the matching on... method, which builds and sends the event.
 * Created and changed notices look the session up again by id, while a deleted notice carries all
 * it needs.
 */
#include "session_info/UserSessionInfoWatcher.h"

#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionPool.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"
#include "user_session/UserSessionCreatedEvent.h"
#include "user_session/UserSessionDeletedEvent.h"
#include "user_session/UserSessionInfoChangedEvent.h"

#include <QTimer>

UserSessionInfoWatcher::UserSessionInfoWatcher(SorbelServer *server)
    : QObject(server)
    , m_server(server)
{
    UserSessionPool *pool = server->userSessionPool();
    connect(pool, &UserSessionPool::userSessionCreated, this,
        &UserSessionInfoWatcher::scheduleUserSessionCreated);
    connect(server->tcpConnectionPool(), &TcpConnectionPool::userSessionIdSet, this,
        [this](TcpConnection *connection) { scheduleUserSessionInfoChanged(connection->userSessionId()); });
    connect(pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this,
        &UserSessionInfoWatcher::scheduleUserSessionDeleted);
    connect(pool, &UserSessionPool::lastConnectionForUserSessionIsAboutToBeDestroyed, this,
        [this](UserSession *session) { scheduleUserSessionInfoChanged(session->userSessionId()); });
}

void UserSessionInfoWatcher::onUserSessionCreated(const QByteArray &userSessionId)
{
    // Looked up anew, so the event describes the session as it is when sent. A session created and
    // destroyed before this turn gets no created event, yet its deleted event still goes out.
    const UserSession *session = m_server->userSessionPool()->userSessionByUserSessionId(userSessionId);
    if (session == nullptr)
        return;
    TcpConnectionFinder(m_server)
        .connectionsByUserId(session->userId())
        .sendToAll(client_server_protocol::UserSessionCreatedEvent(session->userSessionInfo()));
}

void UserSessionInfoWatcher::onUserSessionInfoChanged(const QByteArray &userSessionId)
{
    const UserSession *session = m_server->userSessionPool()->userSessionByUserSessionId(userSessionId);
    if (session == nullptr)
        return;
    // Changes are not merged: two in one turn send two events, both with the info current at
    // sending.
    TcpConnectionFinder(m_server)
        .connectionsByUserId(session->userId())
        .sendToAll(client_server_protocol::UserSessionInfoChangedEvent(session->userSessionInfo()));
}

void UserSessionInfoWatcher::onUserSessionDeleted(qint64 userId, const QByteArray &userSessionIdHash)
{
    // The session has gone: only the user's other sessions hear of it.
    TcpConnectionFinder(m_server).connectionsByUserId(userId).sendToAll(
        client_server_protocol::UserSessionDeletedEvent(userSessionIdHash));
}

void UserSessionInfoWatcher::scheduleUserSessionCreated(UserSession *session)
{
    // The id is captured, not the pointer, which could dangle by the time the timer fires. With
    // this as context, the call is dropped if the watcher is destroyed first.
    QTimer::singleShot(
        0, this, [this, userSessionId = session->userSessionId()] { onUserSessionCreated(userSessionId); });
}

void UserSessionInfoWatcher::scheduleUserSessionInfoChanged(const QByteArray &userSessionId)
{
    QTimer::singleShot(0, this, [this, userSessionId] { onUserSessionInfoChanged(userSessionId); });
}

void UserSessionInfoWatcher::scheduleUserSessionDeleted(UserSession *session)
{
    // User id and hash are read now, while the session still exists; later no lookup could supply
    // them.
    QTimer::singleShot(
        0, this, [this, userId = session->userId(), userSessionIdHash = session->userSessionIdHash()] {
            onUserSessionDeleted(userId, userSessionIdHash);
        });
}
