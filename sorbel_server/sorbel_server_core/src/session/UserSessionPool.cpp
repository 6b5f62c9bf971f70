#include "session/UserSessionPool.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionPool.h"
#include "UserEngine.h"
#include "session/UserSession.h"

#include <QSet>

UserSessionPool::UserSessionPool(SorbelServer *server)
    : QObject(server)
    , m_server(server)
    , m_udpCryptKeyRenewalIntervalInMillis(UserSession::DefaultUdpCryptKeyRenewalIntervalInMillis)
{
    if (TcpConnectionPool *connectionPool = server->tcpConnectionPool()) {
        connect(connectionPool, &TcpConnectionPool::connectionIsAboutToBeDestroyed, this,
            &UserSessionPool::onConnectionIsAboutToBeDestroyed);
    } else {
        qCritical() << "UserSessionPool created without a TcpConnectionPool.";
    }
}

UserSessionPool::~UserSessionPool()
{
    // The sessions go with the children, after every connection to this pool is cut: the pool
    // announces nothing while it is being destroyed, and each session still closes its
    // connections through the live connection pool.
}

UserSession *UserSessionPool::createUserSession(qint64 userId, const QByteArray &userSessionId,
    const ClientType &clientType, const QString &clientDeviceToken, const QString &voIpDeviceToken,
    const QByteArray &pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate)
{
    auto *session = new UserSession(userId, userSessionId, clientType, clientDeviceToken, voIpDeviceToken,
        pushNotificationEncryptionKey, isClientSignedByProductionCertificate, m_server, this);
    session->setUdpCryptKeyRenewalIntervalInMillis(m_udpCryptKeyRenewalIntervalInMillis);
    registerUserSession(session);
    emit userSessionCreated(session);
    return session;
}

UserSession *UserSessionPool::userSessionByUserSessionId(const QByteArray &userSessionId) const
{
    return m_sessionsById.value(userSessionId, nullptr);
}

UserSession *UserSessionPool::userSessionByUserSessionIdHash(const QByteArray &userSessionIdHash) const
{
    return m_sessionsByIdHash.value(userSessionIdHash, nullptr);
}

QList<UserSession *> UserSessionPool::allUserSessions() const
{
    return m_sessionsById.values();
}

QList<UserSession *> UserSessionPool::userSessionsByClientType(const ClientType &clientType) const
{
    QList<UserSession *> result;
    for (UserSession *session : m_sessionsById) {
        if (session->clientType() == clientType)
            result.append(session);
    }
    return result;
}

QList<UserSession *> UserSessionPool::userSessionsByUserId(qint64 userId) const
{
    return m_sessionsByUserId.values(userId);
}

QList<UserSession *> UserSessionPool::userSessionsByUserIds(const QList<qint64> &userIds) const
{
    QList<UserSession *> result;
    for (const qint64 userId : userIds)
        result.append(userSessionsByUserId(userId));
    return result;
}

QList<UserSession *> UserSessionPool::userSessionsByRoomIds(const QList<qint64> &roomIds) const
{
    QList<UserSession *> result;
    QSet<UserSession *> listed;
    UserEngine *userEngine = m_server->engine()->userEngine();
    for (const qint64 roomId : roomIds) {
        for (const qint64 userId : userEngine->userIdsByRoomId(roomId)) {
            for (UserSession *session : userSessionsByUserId(userId)) {
                if (!listed.contains(session)) {
                    listed.insert(session);
                    result.append(session);
                }
            }
        }
    }
    return result;
}

void UserSessionPool::setUdpCryptKeyRenewalIntervalInMillis(qint64 intervalInMillis)
{
    m_udpCryptKeyRenewalIntervalInMillis = intervalInMillis;
}

void UserSessionPool::registerUserSession(UserSession *session)
{
    m_sessionsById.insert(session->userSessionId(), session);
    m_sessionsByIdHash.insert(session->userSessionIdHash(), session);
    m_sessionsByUserId.insert(session->userId(), session);

    connect(session, &UserSession::isAboutToBeDestroyed, this,
        &UserSessionPool::onUserSessionIsAboutToBeDestroyed);
    connect(session, &UserSession::idleStateChanged, this, &UserSessionPool::onUserSessionIdleStateChanged);
    connect(session, &UserSession::userIntercomSummaryChanged, this,
        &UserSessionPool::onUserSessionUserIntercomSummaryChanged);
    connect(session, &UserSession::userSessionDiagnosticSettingsChanged, this,
        &UserSessionPool::userSessionDiagnosticSettingsChanged);
    connect(session, &UserSession::udpCryptKeyChanged, this, &UserSessionPool::userSessionUdpCryptKeyChanged);
    connect(session, &UserSession::clientDeviceTokenChanged, this,
        &UserSessionPool::userSessionClientDeviceTokenChanged);
    connect(session, &UserSession::voIpDeviceTokenChanged, this,
        &UserSessionPool::userSessionVoIpDeviceTokenChanged);
    connect(session, &UserSession::pushNotificationEncryptionKeyChanged, this,
        &UserSessionPool::userSessionPushNotificationEncryptionKeyChanged);
    connect(session, &UserSession::userPushNotificationOptionsChanged, this,
        &UserSessionPool::userPushNotificationOptionsChanged);
}

void UserSessionPool::onUserSessionIsAboutToBeDestroyed(UserSession *session)
{
    emit userSessionIsAboutToBeDestroyed(session);
    m_sessionsById.remove(session->userSessionId());
    m_sessionsByIdHash.remove(session->userSessionIdHash());
    m_sessionsByUserId.remove(session->userId(), session);
}

void UserSessionPool::onUserSessionIdleStateChanged()
{
    if (auto *session = qobject_cast<UserSession *>(sender()))
        emit userSessionIdleStateChanged(session);
}

void UserSessionPool::onUserSessionUserIntercomSummaryChanged()
{
    if (auto *session = qobject_cast<UserSession *>(sender()))
        emit userSessionUserIntercomSummaryChanged(session);
}

void UserSessionPool::onConnectionIsAboutToBeDestroyed(TcpConnection *connection)
{
    // The connection pool still lists the connection while it announces its end.
    const QByteArray &userSessionId = connection->userSessionId();
    if (userSessionId.isEmpty())
        return;
    const TcpConnectionList connections
        = m_server->tcpConnectionPool()->connectionsByUserSessionId(userSessionId);
    if (connections.size() != 1)
        return;
    UserSession *session = userSessionByUserSessionId(userSessionId);
    if (session == nullptr)
        return;
    emit lastConnectionForUserSessionIsAboutToBeDestroyed(session);
    session->onLastTcpConnectionForThisSessionIsAboutToBeDestroyed();
}
