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
#include <QElapsedTimer>
#include <QList>
#include <QTimer>

#include <algorithm>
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
    m_pool = pool;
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

UserSessionPreserver::~UserSessionPreserver()
{
    // The server is being destroyed: only the guarded pool may be asked.
    if (!m_pool.isNull() && m_pool->pendingUserSessionRestorer() == this)
        m_pool->setPendingUserSessionRestorer(nullptr);
}

void UserSessionPreserver::setRestoreSliceSnapshotCount(int count)
{
    m_restoreSliceSnapshotCount = qMax(1, count);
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
    // Its row holds what it was made from.
    if (!m_userSessionIdBeingRestored.isEmpty() && session->userSessionId() == m_userSessionIdBeingRestored)
        return;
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
    if (m_isRestoring)
        return;
    QList<UserSessionSnapshot> snapshots;
    for (const UserSession *session : m_server->userSessionPool()->allUserSessions()) {
        if (isResumable(session))
            snapshots.append(snapshotOf(session));
    }
    m_server->engine()->userSessionSnapshotEngine()->replaceAllUserSessionSnapshots(snapshots);
}

void UserSessionPreserver::restoreUserSessionsFromSnapshots()
{
    if (m_hasStartedRestore)
        return;
    m_hasStartedRestore = true;
    const QList<UserSessionSnapshot> snapshots
        = m_server->engine()->userSessionSnapshotEngine()->readAllUserSessionSnapshots();
    for (const UserSessionSnapshot &snapshot : snapshots) {
        auto found = m_pendingSnapshotsByUserId.find(snapshot.userId());
        if (found == m_pendingSnapshotsByUserId.end()) {
            found = m_pendingSnapshotsByUserId.insert(snapshot.userId(), {});
            m_pendingUserIds.append(snapshot.userId());
        }
        found->append(snapshot);
        m_pendingUserIdByUserSessionId.insert(snapshot.userSessionId(), snapshot.userId());
    }
    m_isRestoring = true;
    m_server->userSessionPool()->setPendingUserSessionRestorer(this);
    runRestoreSlice();
}

void UserSessionPreserver::runRestoreSlice()
{
    if (!m_isRestoring)
        return;
    ++m_restoreSliceCount;
    QElapsedTimer elapsed;
    elapsed.start();
    qsizetype handled = 0;
    while (m_nextPendingUserIndex < m_pendingUserIds.size()) {
        handled += restorePendingUser(m_pendingUserIds.at(m_nextPendingUserIndex++));
        if (handled >= m_restoreSliceSnapshotCount || elapsed.elapsed() >= RestoreSliceBudgetInMillis)
            break;
    }
    // A lookup during the slice may have restored everything meanwhile.
    if (!m_isRestoring)
        return;
    emit restoreSliceFinished(m_restoreSliceCount);
    if (m_nextPendingUserIndex >= m_pendingUserIds.size()) {
        finishRestore();
        return;
    }
    // Behind what has come in meanwhile: sockets, timers and posted calls are served first.
    QMetaObject::invokeMethod(this, &UserSessionPreserver::runRestoreSlice, Qt::QueuedConnection);
}

void UserSessionPreserver::restorePendingUserSessionsOfUser(qint64 userId)
{
    if (m_isRestoring)
        restorePendingUser(userId);
}

void UserSessionPreserver::restorePendingUserSessionById(const QByteArray &userSessionId)
{
    if (!m_isRestoring)
        return;
    const auto found = m_pendingUserIdByUserSessionId.constFind(userSessionId);
    if (found != m_pendingUserIdByUserSessionId.cend())
        restorePendingUser(found.value());
}

void UserSessionPreserver::restoreAllPendingUserSessions()
{
    if (!m_isRestoring)
        return;
    while (m_nextPendingUserIndex < m_pendingUserIds.size())
        restorePendingUser(m_pendingUserIds.at(m_nextPendingUserIndex++));
    finishRestore();
}

qsizetype UserSessionPreserver::restorePendingUser(qint64 userId)
{
    // Taken first: whatever the restore of these rows sets off finds them gone from the queue.
    const QList<UserSessionSnapshot> snapshots = m_pendingSnapshotsByUserId.take(userId);
    if (snapshots.isEmpty())
        return 0;
    for (const UserSessionSnapshot &snapshot : snapshots)
        m_pendingUserIdByUserSessionId.remove(snapshot.userSessionId());

    // A session whose account has gone or been suspended meanwhile would let its device act
    // for an account that can no longer log in.
    const User user = m_server->engine()->userEngine()->userByUserId(userId);
    if (user.isNull() || !(user.status() == UserStatus::Active)) {
        qInfo().noquote() << QStringLiteral("UserSessionSnapshot of user %1 not restored: the user %2")
                                 .arg(userId)
                                 .arg(user.isNull() ? QStringLiteral("does not exist")
                                                    : QStringLiteral("is ") + user.status().name());
        for (const UserSessionSnapshot &snapshot : snapshots)
            deleteRow(snapshot);
        return snapshots.size();
    }

    UserSessionPool *pool = m_server->userSessionPool();
    QList<UserSessionSnapshot> webSnapshots;
    QList<UserSessionSnapshot> deviceSnapshots;
    QList<UserSessionSnapshot> otherSnapshots;
    for (const UserSessionSnapshot &snapshot : snapshots) {
        if (isUserSessionSnapshotExpired(snapshot)) {
            deleteRow(snapshot);
            continue;
        }
        // Made already (its row was read twice, or a session took its id): it stays as it is.
        if (pool->userSessionByUserSessionId(snapshot.userSessionId()) != nullptr)
            continue;
        const UserSessionSnapshotProperties &properties = snapshot.properties();
        switch (UserSessionPool::userSessionKindOf(properties.clientType(), properties.clientDeviceToken())) {
        case UserSessionPool::UserSessionKind::Web:
            webSnapshots.append(snapshot);
            break;
        case UserSessionPool::UserSessionKind::Device:
            deviceSnapshots.append(snapshot);
            break;
        case UserSessionPool::UserSessionKind::Other:
            otherSnapshots.append(snapshot);
            break;
        }
    }

    // The newest of each kind within the pool's bound; the others' rows go. The oldest come
    // back first, so that the pool's order of use follows the last accesses.
    const auto newestFirst = [](const UserSessionSnapshot &a, const UserSessionSnapshot &b) {
        return a.lastAccessedByClientUtcMillis() > b.lastAccessedByClientUtcMillis();
    };
    const auto trim = [&](QList<UserSessionSnapshot> &kindSnapshots, int bound, const char *kindName) {
        std::sort(kindSnapshots.begin(), kindSnapshots.end(), newestFirst);
        if (kindSnapshots.size() > bound) {
            qDebug().noquote() << QStringLiteral(
                "%1 %2 UserSessionSnapshot-s of user %3 not restored: a user "
                "holds at most %4 such sessions.")
                                      .arg(kindSnapshots.size() - bound)
                                      .arg(QLatin1String(kindName))
                                      .arg(userId)
                                      .arg(bound);
            for (qsizetype i = bound; i < kindSnapshots.size(); ++i)
                deleteRow(kindSnapshots.at(i));
            kindSnapshots.resize(bound);
        }
        std::reverse(kindSnapshots.begin(), kindSnapshots.end());
    };
    trim(webSnapshots, UserSessionPool::MaxWebUserSessionsPerUser, "Web");
    trim(deviceSnapshots, UserSessionPool::MaxDeviceUserSessionsPerUser, "device");

    for (const QList<UserSessionSnapshot> *kindSnapshots :
        {&otherSnapshots, &webSnapshots, &deviceSnapshots}) {
        for (const UserSessionSnapshot &snapshot : *kindSnapshots)
            restoreSnapshot(snapshot);
    }
    return snapshots.size();
}

void UserSessionPreserver::restoreSnapshot(const UserSessionSnapshot &snapshot)
{
    // The system clock: with it, a restored expirer counts from exactly the last access.
    const qint64 systemNow = QDateTime::currentMSecsSinceEpoch();
    const qint64 now = m_clock ? m_clock() : systemNow;
    const UserSessionSnapshotProperties &properties = snapshot.properties();
    const QByteArray outerBeingRestored
        = std::exchange(m_userSessionIdBeingRestored, snapshot.userSessionId());
    UserSession *session
        = m_server->userSessionPool()->createUserSession(snapshot.userId(), snapshot.userSessionId(),
            properties.clientType(), properties.clientDeviceToken(), properties.voIpDeviceToken(),
            properties.pushNotificationEncryptionKey(), properties.isClientSignedByProductionCertificate());
    // The time-out counts from the last access before the restart, not from now: a server
    // restarted more often than the time-out still ends idle sessions. The elapsed time is
    // measured by this preserver's clock and carried over to the expirer's.
    const qint64 elapsed = qMax<qint64>(0, now - snapshot.lastAccessedByClientUtcMillis());
    session->userSessionExpirer()->startFrom(systemNow - elapsed);
    session->setUserPushNotificationOptions(properties.userPushNotificationOptions());
    m_userSessionIdBeingRestored = outerBeingRestored;
    ++m_restoredCount;
}

void UserSessionPreserver::deleteRow(const UserSessionSnapshot &snapshot)
{
    m_server->engine()->userSessionSnapshotEngine()->deleteUserSessionSnapshotByUserSessionId(
        snapshot.userSessionId());
}

void UserSessionPreserver::finishRestore()
{
    if (!m_isRestoring)
        return;
    m_isRestoring = false;
    if (!m_pool.isNull() && m_pool->pendingUserSessionRestorer() == this)
        m_pool->setPendingUserSessionRestorer(nullptr);
    m_pendingSnapshotsByUserId.clear();
    m_pendingUserIdByUserSessionId.clear();
    m_pendingUserIds.clear();
    m_nextPendingUserIndex = 0;
    if (m_restoredCount > 0)
        qDebug().noquote() << m_restoredCount << "UserSession-s restored from UserSessionSnapshot-s.";
    emit restoreFinished(m_restoredCount);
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
