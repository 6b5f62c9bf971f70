#pragma once

#include "ClientType.h"
#include "PushDeliveryContext.h"
#include "UserIntercomSummary.h"
#include "UserPushNotificationOptions.h"
#include "UserSessionDiagnosticSettings.h"
#include "UserSessionInfo.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>

class GreenTimer;
class RemoteControlAccessKeeper;
class SorbelServer;
class SorbelServerConfig;
class SvcVideoQualityManager;
class UserSessionExpirer;
class UserSessionPool;

// One logged-in client of one user (one installation of a desktop, mobile or browser client),
// independent of its frame-protocol connections. Identified by a 32-byte random id that only
// the client and the server know, and publicly by the id's hash (the first 16 bytes of its
// SHA-1 digest). Holds what the server knows about the client between requests: the UDP key
// (renewed on the turn after creation and then every hour), push addressing, echo settings,
// idleness, the intercom summary, ping times and push options; every change is announced by
// its own signal. Made and owned by UserSessionPool. Mobile sessions with a device token and
// Web sessions outlive their connections and expire; the others end with their last
// connection.
//
// Many sessions wait without a connection (those restored at start-up until their devices come
// back): what only a connected session uses (the video quality manager, the remote-control
// keeper, the UDP key and its renewal timer) is made on first use, so that a waiting session
// holds little more than its identity.
//
// The session id, the UDP key and the push tokens and key are secrets: they never reach a
// log line; the hash stands for the session there.
//
// Main thread only.
class UserSession : public QObject
{
    Q_OBJECT

public:
    static constexpr int UserSessionIdSize = 32;
    static constexpr int UserSessionIdHashSize = 16;
    static constexpr qint64 DefaultUdpCryptKeyRenewalIntervalInMillis = 3600000;
    // Round-trip times kept; the oldest go first.
    static constexpr qsizetype MaxPingTimeCount = 64;

    // Only UserSessionPool::createUserSession calls this.
    UserSession(qint64 userId, const QByteArray &userSessionId, const ClientType &clientType,
        const QString &clientDeviceToken, const QString &voIpDeviceToken,
        const QByteArray &pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate,
        SorbelServer *server, QObject *parent);
    ~UserSession() override;

    // 32 random bytes.
    static QByteArray newUserSessionId();
    // The public handle of a session id: the first 16 bytes of its SHA-1 digest. Log this,
    // never the id.
    static QByteArray hashOfUserSessionId(const QByteArray &userSessionId);
    // How long a session of the client type lives without requests: the Web or the mobile
    // time-out of the settings in milliseconds, -1 (never) for the other types.
    static qint64 expireTimeoutInMillis(const ClientType &clientType, const SorbelServerConfig &config);

    qint64 userId() const { return m_userId; }
    const QByteArray &userSessionId() const { return m_userSessionId; }
    const QByteArray &userSessionIdHash() const { return m_userSessionIdHash; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }
    const ClientType &clientType() const { return m_clientType; }
    bool isClientSignedByProductionCertificate() const { return m_isClientSignedByProductionCertificate; }
    SorbelServer *server() const { return m_server; }
    UserSessionExpirer *userSessionExpirer() const { return m_expirer.get(); }
    // Decides the layers of the scalable camera video that this session receives. Made on
    // first use.
    SvcVideoQualityManager *svcVideoQualityManager() const;
    // The users this session lets control its shared screen. Made on first use.
    RemoteControlAccessKeeper *remoteControlAccessKeeper() const;

    const UserSessionDiagnosticSettings &userSessionDiagnosticSettings() const
    {
        return m_diagnosticSettings;
    }
    bool isIdle() const { return m_isIdle; }
    const UserIntercomSummary &userIntercomSummary() const { return m_intercomSummary; }
    // Oldest first.
    const QList<qint16> &pingTimes() const { return m_pingTimes; }
    const QString &clientDeviceToken() const { return m_clientDeviceToken; }
    // For an Android session the client device token, whatever was set; else the stored one.
    QString voIpDeviceToken() const;
    const QByteArray &pushNotificationEncryptionKey() const { return m_pushNotificationEncryptionKey; }
    const UserPushNotificationOptions &userPushNotificationOptions() const
    {
        return m_pushNotificationOptions;
    }
    // Empty until the first renewal (the turn after startUdpCryptKeyRenewals).
    const QByteArray &udpCryptKey() const { return m_udpCryptKey; }
    // Arms the UDP key: the first comes on the next turn (after the login has answered and
    // bound the connection), then one every renewal interval. The pool calls it for a new
    // session at once and for a restored one when its first connection binds. Later calls
    // change nothing.
    void startUdpCryptKeyRenewals();
    // Whether the key renewals have been armed.
    bool hasStartedUdpCryptKeyRenewals() const { return m_hasStartedUdpCryptKeyRenewals; }

    // Each stores the value and emits its signal when it differs, unless stated.
    void setClientDeviceToken(const QString &clientDeviceToken);
    void setVoIpDeviceToken(const QString &voIpDeviceToken);
    void setPushNotificationEncryptionKey(const QByteArray &pushNotificationEncryptionKey);
    // Always stores and always emits.
    void setUserPushNotificationOptions(const UserPushNotificationOptions &options);
    void setUserSessionDiagnosticSettings(const UserSessionDiagnosticSettings &settings);
    void setIdleState(bool isIdle);
    // Differs when the user id or one of the four room sets differs.
    void setUserIntercomSummary(const UserIntercomSummary &summary);
    // Appends a round trip, dropping the oldest beyond MaxPingTimeCount.
    void appendPingTime(qint16 roundTripTimeInMillis);

    // The address of a push to this session.
    PushDeliveryContext pushNotificationTarget() const;
    // The hash, the creation time, the IPv4 address of the session's first connection (0 when
    // it has none or the address is no IPv4 one) and the client type.
    UserSessionInfo userSessionInfo() const;

    // Interval of the UDP key renewals after the first one; applies from the next renewal.
    // Tests shorten it.
    void setUdpCryptKeyRenewalIntervalInMillis(qint64 intervalInMillis);
    qint64 udpCryptKeyRenewalIntervalInMillis() const { return m_udpCryptKeyRenewalIntervalInMillis; }

    // The number of the last periodic save of the stored sessions that found this session's
    // row or wrote it (UserSessionSnapshotSaver); 0 before the first.
    quint64 snapshotSaveNumber() const { return m_snapshotSaveNumber; }
    void setSnapshotSaveNumber(quint64 saveNumber) { m_snapshotSaveNumber = saveNumber; }

    // Called by the pool while it is being destroyed with the server: the session goes without
    // a log line of its own (the pool logs one for all) and without asking the engine for its
    // user's name.
    void setEndsWithServer()
    {
        m_endsWithServer = true;
        m_pool = nullptr;
    }

    // Called by the pool while the last frame-protocol connection of the session is being
    // destroyed: empties the intercom summary and the echo settings and gives up the
    // unconfirmed video deliveries; a mobile session with a device token stays (its ping
    // times cleared), any other is deleted later.
    void onLastTcpConnectionForThisSessionIsAboutToBeDestroyed();

signals:
    void isAboutToBeDestroyed(UserSession *session);
    void idleStateChanged();
    void userIntercomSummaryChanged();
    void userSessionDiagnosticSettingsChanged(UserSession *session);
    void udpCryptKeyChanged(UserSession *session);
    void clientDeviceTokenChanged(UserSession *session);
    void voIpDeviceTokenChanged(UserSession *session);
    void pushNotificationEncryptionKeyChanged(UserSession *session);
    void userPushNotificationOptionsChanged(UserSession *session);

private slots:
    // Replaces the UDP key by a fresh one, arms the next renewal and announces the key.
    void renewUdpCryptKey();

private:
    friend class UserSessionPool;

    void announceVoIpDeviceTokenChange();
    void announceUserIntercomSummaryChange();
    static bool isSameIntercomSummary(const UserIntercomSummary &a, const UserIntercomSummary &b);
    UserIntercomSummary emptyIntercomSummary() const;

    qint64 m_userId = 0;
    QByteArray m_userSessionId;
    QByteArray m_userSessionIdHash;
    qint64 m_createdUtcMillis = 0;
    ClientType m_clientType;
    bool m_isClientSignedByProductionCertificate = false;
    SorbelServer *m_server = nullptr;
    // The pool that lists the session: it hears of every change before the session's signals
    // go out (one call, not a connection per signal and session). Null until the session is
    // listed, and once the pool is being destroyed.
    UserSessionPool *m_pool = nullptr;
    std::unique_ptr<UserSessionExpirer> m_expirer;
    // Made on first use (a child).
    mutable SvcVideoQualityManager *m_svcVideoQualityManager = nullptr;
    // Made on first use; deleted right after the session has announced its end, before its
    // connections close.
    mutable std::unique_ptr<RemoteControlAccessKeeper> m_remoteControlAccessKeeper;
    UserSessionDiagnosticSettings m_diagnosticSettings;
    bool m_isIdle = false;
    UserIntercomSummary m_intercomSummary;
    QList<qint16> m_pingTimes;
    QString m_clientDeviceToken;
    QString m_voIpDeviceToken;
    QByteArray m_pushNotificationEncryptionKey;
    UserPushNotificationOptions m_pushNotificationOptions;
    QByteArray m_udpCryptKey;
    // Made with the first key.
    GreenTimer *m_udpCryptKeyRenewalTimer = nullptr;
    qint64 m_udpCryptKeyRenewalIntervalInMillis = DefaultUdpCryptKeyRenewalIntervalInMillis;
    bool m_hasStartedUdpCryptKeyRenewals = false;
    bool m_endsWithServer = false;
    quint64 m_snapshotSaveNumber = 0;
};
