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
#include "svc/SvcVideoQualityManager.h"
#include "timers/GreenTimer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QHostAddress>
#include <QTimer>

#include <algorithm>
#include <limits>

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
    m_expirer = new UserSessionExpirer(this);
    m_svcVideoQualityManager = new SvcVideoQualityManager(this);
    m_remoteControlAccessKeeper = std::make_unique<RemoteControlAccessKeeper>(server, &m_userSessionId);

    if (m_clientType == ClientType::Android)
        m_voIpDeviceToken = m_clientDeviceToken;

    // The first key comes on the next turn, after the login has answered and bound the
    // connection. The renewals (hourly) go on the thread's shared cheap timer: a framework
    // timer per session would make every timer operation of the main thread scan thousands.
    m_udpCryptKeyRenewalTimer = new GreenTimer(this);
    m_udpCryptKeyRenewalTimer->setSingleShot(true);
    connect(m_udpCryptKeyRenewalTimer, &GreenTimer::timeout, this, &UserSession::renewUdpCryptKey);
    QMetaObject::invokeMethod(this, &UserSession::renewUdpCryptKey, Qt::QueuedConnection);

    qDebug().noquote() << QStringLiteral("UserSession created (userId: %1)").arg(m_userId);
}

UserSession::~UserSession()
{
    emit isAboutToBeDestroyed(this);

    // The keeper withdrew its grants on the announcement.
    m_remoteControlAccessKeeper.reset();

    if (m_server != nullptr && m_server->tcpConnectionPool() != nullptr) {
        const TcpConnectionList connections
            = m_server->tcpConnectionPool()->connectionsByUserSessionId(m_userSessionId);
        for (TcpConnection *connection : connections)
            delete connection;
    }

    QString userName;
    if (m_server != nullptr && m_server->engine() != nullptr)
        userName = m_server->engine()->userEngine()->userByUserId(m_userId).userName();
    qDebug().noquote()
        << QStringLiteral("UserSession destroyed for user \"%1\" (%2)").arg(userName, m_clientType.name());
}

QByteArray UserSession::newUserSessionId()
{
    return RandomUtil::randomBytes(UserSessionIdSize);
}

QByteArray UserSession::hashOfUserSessionId(const QByteArray &userSessionId)
{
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
        return qint64(config.mobileSessionTimeoutInSec) * 1000;
    case ClientType::Unknown:
    case ClientType::Windows:
    case ClientType::MacOS:
    case ClientType::LinuxDesktop:
        break;
    }
    return -1;
}

QString UserSession::voIpDeviceToken() const
{
    if (m_clientType == ClientType::Android)
        return m_clientDeviceToken;
    return m_voIpDeviceToken;
}

void UserSession::setClientDeviceToken(const QString &clientDeviceToken)
{
    if (clientDeviceToken == m_clientDeviceToken)
        return;
    m_clientDeviceToken = clientDeviceToken;
    if (m_clientType == ClientType::Android && m_voIpDeviceToken != clientDeviceToken) {
        m_voIpDeviceToken = clientDeviceToken;
        emit voIpDeviceTokenChanged(this);
    }
    emit clientDeviceTokenChanged(this);
}

void UserSession::setVoIpDeviceToken(const QString &voIpDeviceToken)
{
    if (voIpDeviceToken == m_voIpDeviceToken)
        return;
    m_voIpDeviceToken = voIpDeviceToken;
    emit voIpDeviceTokenChanged(this);
}

void UserSession::setPushNotificationEncryptionKey(const QByteArray &pushNotificationEncryptionKey)
{
    if (pushNotificationEncryptionKey == m_pushNotificationEncryptionKey)
        return;
    m_pushNotificationEncryptionKey = pushNotificationEncryptionKey;
    emit pushNotificationEncryptionKeyChanged(this);
}

void UserSession::setUserPushNotificationOptions(const UserPushNotificationOptions &options)
{
    m_pushNotificationOptions = options;
    emit userPushNotificationOptionsChanged(this);
}

void UserSession::setUserSessionDiagnosticSettings(const UserSessionDiagnosticSettings &settings)
{
    if (settings == m_diagnosticSettings)
        return;
    m_diagnosticSettings = settings;
    emit userSessionDiagnosticSettingsChanged(this);
}

void UserSession::setIdleState(bool isIdle)
{
    if (isIdle == m_isIdle)
        return;
    m_isIdle = isIdle;
    emit idleStateChanged();
}

void UserSession::setUserIntercomSummary(const UserIntercomSummary &summary)
{
    if (isSameIntercomSummary(summary, m_intercomSummary))
        return;
    m_intercomSummary = summary;
    emit userIntercomSummaryChanged();
}

void UserSession::appendPingTime(qint16 roundTripTimeInMillis)
{
    m_pingTimes.append(roundTripTimeInMillis);
    if (m_pingTimes.size() > MaxPingTimeCount)
        m_pingTimes.remove(0, m_pingTimes.size() - MaxPingTimeCount);
}

PushDeliveryContext UserSession::pushNotificationTarget() const
{
    QByteArray serverId;
    if (m_server != nullptr && m_server->engine() != nullptr)
        serverId = m_server->engine()->serverPropertyEngine()->serverId();
    // The stored VoIP token, not the getter's Android substitute.
    return PushDeliveryContext(serverId, m_userId, m_clientType, m_clientDeviceToken, m_voIpDeviceToken,
        m_isClientSignedByProductionCertificate, m_pushNotificationEncryptionKey);
}

UserSessionInfo UserSession::userSessionInfo() const
{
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
    m_udpCryptKeyRenewalIntervalInMillis
        = std::clamp<qint64>(intervalInMillis, 0, std::numeric_limits<int>::max());
}

void UserSession::onLastTcpConnectionForThisSessionIsAboutToBeDestroyed()
{
    const UserIntercomSummary emptySummary = emptyIntercomSummary();
    if (!isSameIntercomSummary(emptySummary, m_intercomSummary)) {
        m_intercomSummary = emptySummary;
        emit userIntercomSummaryChanged();
    }
    setUserSessionDiagnosticSettings(UserSessionDiagnosticSettings());
    // What the client was sent will not be confirmed now.
    m_svcVideoQualityManager->clearPendingDeliveries();

    if (m_clientType.isMobile() && !m_clientDeviceToken.isEmpty()) {
        // The session waits for the device's next login.
        m_pingTimes.clear();
        return;
    }
    qDebug().noquote()
        << "The" << m_clientType.name()
        << "client UserSession will be deleted because the last TcpConnection with the client was "
           "destroyed.";
    deleteLater();
}

void UserSession::renewUdpCryptKey()
{
    // An empty key (the random source failed, which AesCrypt logs) is announced as well.
    m_udpCryptKey = AesCrypt::generateCryptKey();
    m_udpCryptKeyRenewalTimer->start(m_udpCryptKeyRenewalIntervalInMillis);
    emit udpCryptKeyChanged(this);
}

bool UserSession::isSameIntercomSummary(const UserIntercomSummary &a, const UserIntercomSummary &b)
{
    return a.userId() == b.userId() && a.roomIdsToReceiveAudioFrom() == b.roomIdsToReceiveAudioFrom()
        && a.roomIdsToStreamAudioTo() == b.roomIdsToStreamAudioTo()
        && a.roomIdsToReceiveCameraFrom() == b.roomIdsToReceiveCameraFrom()
        && a.roomIdsToStreamCameraTo() == b.roomIdsToStreamCameraTo();
}

UserIntercomSummary UserSession::emptyIntercomSummary() const
{
    return UserIntercomSummary(m_userId, {}, {}, {}, {});
}
