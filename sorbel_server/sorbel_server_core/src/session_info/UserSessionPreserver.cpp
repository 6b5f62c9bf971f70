#include "session_info/UserSessionPreserver.h"

#include "Engine.h"
#include "SorbelServer.h"
#include "User.h"
#include "UserEngine.h"
#include "UserSessionSnapshot.h"
#include "UserSessionSnapshotEngine.h"
#include "UserSessionSnapshotProperties.h"
#include "UserStatus.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "session/UserSessionPool.h"
#include "timers/GreenTimer.h"

#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QTimer>

#include <utility>

UserSessionPreserver::UserSessionPreserver(SorbelServer *server)
    : QObject(server)
    , m_server(server)
{
    m_saveAllTimer = new GreenTimer(this);
    m_saveAllTimer->setInterval(DefaultSaveAllIntervalInMillis);
    m_saveAllTimer->setSingleShot(false);
    connect(m_saveAllTimer, &GreenTimer::timeout, this, &UserSessionPreserver::saveAllUserSessionSnapshots);
    m_saveAllTimer->start();

    UserSessionPool *pool = server->userSessionPool();
    connect(pool, &UserSessionPool::userSessionCreated, this, &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userSessionClientDeviceTokenChanged, this,
        &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userSessionVoIpDeviceTokenChanged, this,
        &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userSessionPushNotificationEncryptionKeyChanged, this,
        &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userPushNotificationOptionsChanged, this,
        &UserSessionPreserver::saveUserSessionSnapshot);
    connect(pool, &UserSessionPool::userSessionIsAboutToBeDestroyed, this,
        &UserSessionPreserver::onUserSessionIsAboutToBeDestroyed);

    // Once the server has been built.
    QTimer::singleShot(0, this, &UserSessionPreserver::restoreUserSessionsFromSnapshots);
}

void UserSessionPreserver::setSaveAllIntervalInMillis(qint64 intervalInMillis)
{
    m_saveAllTimer->setInterval(qMax<qint64>(0, intervalInMillis));
    m_saveAllTimer->start();
}

qint64 UserSessionPreserver::saveAllIntervalInMillis() const
{
    return m_saveAllTimer->interval();
}

void UserSessionPreserver::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

bool UserSessionPreserver::isResumable(const UserSession *session)
{
    const ClientType &clientType = session->clientType();
    return (clientType.isMobile() && !session->clientDeviceToken().isEmpty())
        || clientType == ClientType::Web;
}

bool UserSessionPreserver::isUserSessionSnapshotExpired(const UserSessionSnapshot &snapshot) const
{
    const qint64 timeout
        = UserSession::expireTimeoutInMillis(snapshot.properties().clientType(), m_server->config());
    if (timeout == -1) {
        qCritical() << "Timeout is not defined, consider the UserSessionSnapshot expired";
        return true;
    }
    return snapshot.lastAccessedByClientUtcMillis() + timeout < currentTimeUtcMillis();
}

void UserSessionPreserver::saveUserSessionSnapshot(UserSession *session)
{
    UserSessionSnapshotEngine *snapshotEngine = m_server->engine()->userSessionSnapshotEngine();
    if (isResumable(session)) {
        snapshotEngine->createOrUpdateUserSessionSnapshot(snapshotOf(session));
        return;
    }
    // A mobile session that lost its device token is no longer resumable: the row it had must
    // not bring it back with the old token after a restart.
    if (session->clientType().isMobile())
        snapshotEngine->deleteUserSessionSnapshotByUserSessionId(session->userSessionId());
}

void UserSessionPreserver::saveAllUserSessionSnapshots()
{
    QList<UserSessionSnapshot> snapshots;
    for (const UserSession *session : m_server->userSessionPool()->allUserSessions()) {
        if (isResumable(session))
            snapshots.append(snapshotOf(session));
    }
    m_server->engine()->userSessionSnapshotEngine()->replaceAllUserSessionSnapshots(snapshots);
}

void UserSessionPreserver::restoreUserSessionsFromSnapshots()
{
    Engine *engine = m_server->engine();
    UserSessionPool *pool = m_server->userSessionPool();
    const QList<UserSessionSnapshot> snapshots
        = engine->userSessionSnapshotEngine()->allUserSessionSnapshots();
    // The system clock once: with it, a restored expirer counts from exactly the last access.
    const qint64 systemNow = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = m_clock ? m_clock() : systemNow;
    int restoredCount = 0;
    for (const UserSessionSnapshot &snapshot : snapshots) {
        if (isUserSessionSnapshotExpired(snapshot))
            continue;
        // A session whose account has gone or been suspended meanwhile would let its device act
        // for an account that can no longer log in.
        const User user = engine->userEngine()->userByUserId(snapshot.userId());
        if (user.isNull() || !(user.status() == UserStatus::Active)) {
            qInfo().noquote() << QStringLiteral("UserSessionSnapshot of user %1 not restored: the user %2")
                                     .arg(snapshot.userId())
                                     .arg(user.isNull() ? QStringLiteral("does not exist")
                                                        : QStringLiteral("is ") + user.status().name());
            continue;
        }
        if (pool->userSessionByUserSessionId(snapshot.userSessionId()) != nullptr)
            continue;

        const UserSessionSnapshotProperties &properties = snapshot.properties();
        UserSession *session = pool->createUserSession(snapshot.userId(), snapshot.userSessionId(),
            properties.clientType(), properties.clientDeviceToken(), properties.voIpDeviceToken(),
            properties.pushNotificationEncryptionKey(), properties.isClientSignedByProductionCertificate());
        // The time-out counts from the last access before the restart, not from now: a server
        // restarted more often than the time-out still ends idle sessions. The elapsed time is
        // measured by this preserver's clock and carried over to the expirer's.
        const qint64 elapsed = qMax<qint64>(0, now - snapshot.lastAccessedByClientUtcMillis());
        session->userSessionExpirer()->startFrom(systemNow - elapsed);
        // Emits the options' change, which stores the session's row again, now with the last
        // access it was restored with.
        session->setUserPushNotificationOptions(properties.userPushNotificationOptions());
        ++restoredCount;
    }
    if (restoredCount > 0)
        qDebug().noquote() << restoredCount << "UserSession-s restored from UserSessionSnapshot-s.";
}

void UserSessionPreserver::onUserSessionIsAboutToBeDestroyed(UserSession *session)
{
    m_server->engine()->userSessionSnapshotEngine()->deleteUserSessionSnapshotByUserSessionId(
        session->userSessionId());
}

qint64 UserSessionPreserver::currentTimeUtcMillis() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

UserSessionSnapshot UserSessionPreserver::snapshotOf(const UserSession *session)
{
    const UserSessionSnapshotProperties properties(session->clientType(), session->clientDeviceToken(),
        session->voIpDeviceToken(), session->pushNotificationEncryptionKey(),
        session->isClientSignedByProductionCertificate(), session->userPushNotificationOptions());
    return UserSessionSnapshot(session->userSessionId(), session->userId(), properties,
        session->userSessionExpirer()->lastActivityUtcMillis());
}
