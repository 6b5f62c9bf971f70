/*
 * Holds the state of one login of a user and spreads its changes. A typical setter returns early
 * on an equal value, stores the new one, calls the pool directly and then emits its signal, so the
 * pool hears of a change before the signal's listeners do. Helper objects such as the remote
 * control keeper are made on first use. UDP key renewals begin with startUdpCryptKeyRenewals and
 * then keep themselves going through a timer. When the last TCP connection ends, the session
 * either waits for its mobile device or deletes itself; the destructor announces the end before it
 * takes anything apart.
 */
#include "session/UserSession.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "SorbelServerConfig.h"
#include "TcpConnection.h"
#include "TcpConnectionList.h"
#include "TcpConnectionPool.h"
#include "UserEngine.h"
#include "crypt/AesCrypt.h"
#include "prime/RandomUtil.h"
#include "remote_control/RemoteControlAccessKeeper.h"
#include "session/UserSessionExpirer.h"
#include "session/UserSessionPool.h"
#include "svc/SvcVideoQualityManager.h"
#include "timers/GreenTimer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QTimer>

#include <algorithm>
#include <limits>

// emptyIntercomSummary reads m_userId during the initialisation, so the class has to declare
// m_userId before m_intercomSummary.
UserSession::UserSession(qint64 userId, const QByteArray &userSessionId, const ClientType &clientType,
    const QString &clientDeviceToken, const QString &voIpDeviceToken,
    const QByteArray &pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate,
    SorbelServer *server, QObject *parent)
    : QObject(parent)
    , m_userId(userId)
    , m_userSessionId(userSessionId)
    , m_userSessionIdHash(hashOfUserSessionId(userSessionId))
    , m_createdUtcMillis(QDateTime::currentMSecsSinceEpoch())
    , m_clientType(clientType)
    , m_isClientSignedByProductionCertificate(isClientSignedByProductionCertificate)
    , m_server(server)
    , m_intercomSummary(emptyIntercomSummary())
    , m_clientDeviceToken(clientDeviceToken)
    , m_voIpDeviceToken(voIpDeviceToken)
    , m_pushNotificationEncryptionKey(pushNotificationEncryptionKey)
{
    // Made in the body, so that the expirer is handed a session whose members are all initialised.
    m_expirer = std::make_unique<UserSessionExpirer>(this);

    // On Android the client device token replaces the VoIP token passed in. It is stored without
    // an announcement, as nobody can be connected to the signals yet.
    if (m_clientType == ClientType::Android)
        m_voIpDeviceToken = m_clientDeviceToken;
}

UserSession::~UserSession()
{
    // Both announcements come while the members and connections still exist, so listeners can read
    // the session and send through its connections. QObject's own destroyed signal would come too
    // late for that, after the UserSession part is gone.
    if (m_pool != nullptr)
        m_pool->onUserSessionIsAboutToBeDestroyed(this);
    emit isAboutToBeDestroyed(this);

    // The keeper withdrew its grants on the announcement.
    m_remoteControlAccessKeeper.reset();

    if (m_server != nullptr && m_server->tcpConnectionPool() != nullptr) {
        // The loop runs over a list of its own, so it does not depend on what the pool does with
        // its entries while the connections are deleted.
        const TcpConnectionList connections
            = m_server->tcpConnectionPool()->connectionsByUserSessionId(m_userSessionId);
        for (TcpConnection *connection : connections)
            delete connection;
    }

    // Only the log line and its user name lookup in the engine are skipped; the announcements and
    // the clean-up above are done in either case.
    if (m_endsWithServer)
        return;
    QString userName;
    if (m_server != nullptr && m_server->engine() != nullptr)
        userName = m_server->engine()->userEngine()->userByUserId(m_userId).userName();
    qDebug().noquote()
        << QStringLiteral("UserSession destroyed for user \"%1\" (%2)").arg(userName, m_clientType.name());
}

SvcVideoQualityManager *UserSession::svcVideoQualityManager() const
{
    // Made on first use. Code that only wants to act on an existing manager checks the member
    // instead, because this getter would create one.
    if (m_svcVideoQualityManager == nullptr)
        m_svcVideoQualityManager = new SvcVideoQualityManager(const_cast<UserSession *>(this));
    return m_svcVideoQualityManager;
}

RemoteControlAccessKeeper *UserSession::remoteControlAccessKeeper() const
{
    // The keeper gets the address of m_userSessionId, not a copy, which is why the destructor
    // resets the keeper while that member still exists.
    if (m_remoteControlAccessKeeper == nullptr)
        m_remoteControlAccessKeeper = std::make_unique<RemoteControlAccessKeeper>(m_server, &m_userSessionId);
    return m_remoteControlAccessKeeper.get();
}

void UserSession::startUdpCryptKeyRenewals()
{
    if (m_hasStartedUdpCryptKeyRenewals)
        return;
    // Set before the call is queued, so that two calls in the same event-loop turn start one chain
    // of renewals, not two. The first key is made on a later turn, after the caller has finished;
    // Qt drops the queued call if the session is destroyed before.
    m_hasStartedUdpCryptKeyRenewals = true;
    QMetaObject::invokeMethod(this, &UserSession::renewUdpCryptKey, Qt::QueuedConnection);
}

QByteArray UserSession::newUserSessionId()
{
    return RandomUtil::randomBytes(UserSessionIdSize);
}

QByteArray UserSession::hashOfUserSessionId(const QByteArray &userSessionId)
{
    // SHA-1 gives 20 bytes, of which the first UserSessionIdHashSize are kept.
    return QCryptographicHash::hash(userSessionId, QCryptographicHash::Sha1).left(UserSessionIdHashSize);
}

qint64 UserSession::expireTimeoutInMillis(const ClientType &clientType, const SorbelServerConfig &config)
{
    // In 64 bits: a mobile time-out of a month passes the 32-bit range in milliseconds.
    switch (clientType.value()) {
    case ClientType::Web:
        return qint64(config.webApiSessionTimeoutInSec) * 1000;
    case ClientType::Android:
    case ClientType::iOS:
        // Widened before the multiplication: 30 days are 2,592,000 seconds, or 2,592,000,000
        // milliseconds, above the 32-bit maximum of 2,147,483,647.
        return qint64(config.mobileSessionTimeoutInSec) * 1000;
    case ClientType::Unknown:
    case ClientType::Windows:
    case ClientType::MacOS:
    case ClientType::LinuxDesktop:
        break;
    }
    // Desktop and unknown clients have no configured time-out here, and -1 says so. The switch has
    // no default label, which lets a compiler warn about a client type that it does not name.
    return -1;
}

QString UserSession::voIpDeviceToken() const
{
    // Whatever m_voIpDeviceToken holds, an Android session answers with its client device token.
    if (m_clientType == ClientType::Android)
        return m_clientDeviceToken;
    return m_voIpDeviceToken;
}

void UserSession::setClientDeviceToken(const QString &clientDeviceToken)
{
    if (clientDeviceToken == m_clientDeviceToken)
        return;
    m_clientDeviceToken = clientDeviceToken;
    // Both tokens are stored before the first announcement, so a listener to the VoIP change
    // already reads the new client device token. If the VoIP token has the new value already, only
    // the client device token is announced.
    if (m_clientType == ClientType::Android && m_voIpDeviceToken != clientDeviceToken) {
        m_voIpDeviceToken = clientDeviceToken;
        announceVoIpDeviceTokenChange();
    }
    if (m_pool != nullptr)
        m_pool->onUserSessionClientDeviceTokenChanged(this);
    emit clientDeviceTokenChanged(this);
}

void UserSession::setVoIpDeviceToken(const QString &voIpDeviceToken)
{
    if (voIpDeviceToken == m_voIpDeviceToken)
        return;
    m_voIpDeviceToken = voIpDeviceToken;
    announceVoIpDeviceTokenChange();
}

void UserSession::setPushNotificationEncryptionKey(const QByteArray &pushNotificationEncryptionKey)
{
    if (pushNotificationEncryptionKey == m_pushNotificationEncryptionKey)
        return;
    m_pushNotificationEncryptionKey = pushNotificationEncryptionKey;
    if (m_pool != nullptr)
        m_pool->onUserSessionPushNotificationEncryptionKeyChanged(this);
    emit pushNotificationEncryptionKeyChanged(this);
}

void UserSession::setUserPushNotificationOptions(const UserPushNotificationOptions &options)
{
    // Not compared with the old value: setting equal options announces them again.
    m_pushNotificationOptions = options;
    if (m_pool != nullptr)
        m_pool->onUserSessionPushNotificationOptionsChanged(this);
    emit userPushNotificationOptionsChanged(this);
}

void UserSession::setUserSessionDiagnosticSettings(const UserSessionDiagnosticSettings &settings)
{
    if (settings == m_diagnosticSettings)
        return;
    m_diagnosticSettings = settings;
    if (m_pool != nullptr)
        m_pool->onUserSessionDiagnosticSettingsChanged(this);
    emit userSessionDiagnosticSettingsChanged(this);
}

void UserSession::setIdleState(bool isIdle)
{
    if (isIdle == m_isIdle)
        return;
    m_isIdle = isIdle;
    if (m_pool != nullptr)
        m_pool->onUserSessionIdleStateChanged(this);
    emit idleStateChanged();
}

void UserSession::setUserIntercomSummary(const UserIntercomSummary &summary)
{
    if (isSameIntercomSummary(summary, m_intercomSummary))
        return;
    m_intercomSummary = summary;
    announceUserIntercomSummaryChange();
}

void UserSession::appendPingTime(qint16 roundTripTimeInMillis)
{
    m_pingTimes.append(roundTripTimeInMillis);
    // Keeps the newest MaxPingTimeCount times. Each append goes over the limit by at most one, so
    // the single oldest time is dropped from the front.
    if (m_pingTimes.size() > MaxPingTimeCount)
        m_pingTimes.remove(0, m_pingTimes.size() - MaxPingTimeCount);
}

PushDeliveryContext UserSession::pushNotificationTarget() const
{
    // Stays empty without a server or engine; the target is made all the same.
    QByteArray serverId;
    if (m_server != nullptr && m_server->engine() != nullptr)
        serverId = m_server->engine()->serverPropertyEngine()->serverId();
    // The stored VoIP token, not the getter's Android substitute.
    return PushDeliveryContext(serverId, m_userId, m_clientType, m_clientDeviceToken, m_voIpDeviceToken,
        m_isClientSignedByProductionCertificate, m_pushNotificationEncryptionKey);
}

UserSessionInfo UserSession::userSessionInfo() const
{
    // Stays 0 when the session has no connection or the peer address has no IPv4 form. Only the
    // first connection is looked at. An IPv4 address mapped into IPv6 converts as well.
    quint32 ipV4Address = 0;
    if (m_server != nullptr && m_server->tcpConnectionPool() != nullptr) {
        const TcpConnectionList connections
            = m_server->tcpConnectionPool()->connectionsByUserSessionId(m_userSessionId);
        if (!connections.isEmpty()) {
            bool isIpV4 = false;
            const quint32 address = connections.first()->peerAddress().toIPv4Address(&isIpV4);
            if (isIpV4)
                ipV4Address = address;
        }
    }
    return UserSessionInfo(m_userSessionIdHash, m_createdUtcMillis, ipV4Address, m_clientType);
}

void UserSession::setUdpCryptKeyRenewalIntervalInMillis(qint64 intervalInMillis)
{
    // A negative interval becomes 0, and one above 2,147,483,647 milliseconds (about 24.8 days) is
    // cut to that. A timer already running keeps its old interval; the new one applies from the
    // next renewal.
    m_udpCryptKeyRenewalIntervalInMillis
        = std::clamp<qint64>(intervalInMillis, 0, std::numeric_limits<int>::max());
}

void UserSession::onLastTcpConnectionForThisSessionIsAboutToBeDestroyed()
{
    const UserIntercomSummary emptySummary = emptyIntercomSummary();
    if (!isSameIntercomSummary(emptySummary, m_intercomSummary)) {
        m_intercomSummary = emptySummary;
        announceUserIntercomSummaryChange();
    }
    // Goes through the setter, so settings that are already at their defaults are not announced.
    setUserSessionDiagnosticSettings(UserSessionDiagnosticSettings());
    // What the client was sent will not be confirmed now.
    if (m_svcVideoQualityManager != nullptr)
        m_svcVideoQualityManager->clearPendingDeliveries();

    // Both conditions are needed to stay: a mobile session with an empty device token is deleted
    // below, as is any session that is not mobile. One that stays keeps its id, tokens and
    // encryption key, but its old ping times say nothing about the next connection.
    if (m_clientType.isMobile() && !m_clientDeviceToken.isEmpty()) {
        // The session waits for the device's next login.
        m_pingTimes.clear();
        return;
    }
    qDebug().noquote()
        << "The" << m_clientType.name()
        << "client UserSession will be deleted because the last TcpConnection with the client was "
           "destroyed.";
    // Left to the event loop: the destructor deletes the session's connections, and the one whose
    // end is being handled here may still be among them.
    deleteLater();
}

void UserSession::renewUdpCryptKey()
{
    // An empty key (the random source failed, which AesCrypt logs) is announced as well.
    m_udpCryptKey = AesCrypt::generateCryptKey();
    // Made at the first renewal, so a session that never starts renewals has no timer.
    if (m_udpCryptKeyRenewalTimer == nullptr) {
        // The renewals (hourly) go on the thread's shared cheap timer: a framework timer per
        // session would make every timer operation of the main thread scan thousands.
        m_udpCryptKeyRenewalTimer = new GreenTimer(this);
        // Each renewal starts the next one itself, and so picks up the interval that is set at
        // that moment.
        m_udpCryptKeyRenewalTimer->setSingleShot(true);
        connect(m_udpCryptKeyRenewalTimer, &GreenTimer::timeout, this, &UserSession::renewUdpCryptKey);
    }
    m_udpCryptKeyRenewalTimer->start(m_udpCryptKeyRenewalIntervalInMillis);
    if (m_pool != nullptr)
        m_pool->onUserSessionUdpCryptKeyChanged(this);
    emit udpCryptKeyChanged(this);
}

void UserSession::announceVoIpDeviceTokenChange()
{
    // The token must be stored before this is called, since the pool and the listeners are handed
    // only the session.
    if (m_pool != nullptr)
        m_pool->onUserSessionVoIpDeviceTokenChanged(this);
    emit voIpDeviceTokenChanged(this);
}

void UserSession::announceUserIntercomSummaryChange()
{
    // Shared by the setter and the end of the last connection, so a summary emptied by a lost
    // connection is announced just like one the client has changed.
    if (m_pool != nullptr)
        m_pool->onUserSessionUserIntercomSummaryChanged(this);
    emit userIntercomSummaryChanged();
}

bool UserSession::isSameIntercomSummary(const UserIntercomSummary &a, const UserIntercomSummary &b)
{
    // Compared value by value: a field added to UserIntercomSummary has to be added here too, or
    // setUserIntercomSummary would ignore a change in that field alone.
    return a.userId() == b.userId() && a.roomIdsToReceiveAudioFrom() == b.roomIdsToReceiveAudioFrom()
        && a.roomIdsToStreamAudioTo() == b.roomIdsToStreamAudioTo()
        && a.roomIdsToReceiveCameraFrom() == b.roomIdsToReceiveCameraFrom()
        && a.roomIdsToStreamCameraTo() == b.roomIdsToStreamCameraTo();
}

UserIntercomSummary UserSession::emptyIntercomSummary() const
{
    // Carries the user's id, because isSameIntercomSummary compares it: with another id, a summary
    // without rooms would count as a change.
    return UserIntercomSummary(m_userId, {}, {}, {}, {});
}
