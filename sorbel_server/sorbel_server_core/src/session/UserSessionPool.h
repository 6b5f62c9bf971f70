#pragma once

#include "ClientType.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QString>
#include <QtGlobal>

class SorbelServer;
class TcpConnection;
class UserSession;

// The registry of every live UserSession: creates them (and owns them as their parent),
// finds them by id, by id hash, by user, by room and by client type, re-emits every session
// signal with the session as argument, and tells a session when its last frame-protocol
// connection goes. One per server. Main thread only.
class UserSessionPool : public QObject
{
    Q_OBJECT

public:
    // A child of the server; follows the server's connection pool, which must exist.
    explicit UserSessionPool(SorbelServer *server);
    ~UserSessionPool() override;

    // Makes, registers and announces a session (userSessionCreated).
    UserSession *createUserSession(qint64 userId, const QByteArray &userSessionId,
        const ClientType &clientType, const QString &clientDeviceToken, const QString &voIpDeviceToken,
        const QByteArray &pushNotificationEncryptionKey, bool isClientSignedByProductionCertificate);

    // Null when there is none.
    UserSession *userSessionByUserSessionId(const QByteArray &userSessionId) const;
    UserSession *userSessionByUserSessionIdHash(const QByteArray &userSessionIdHash) const;
    // No defined order.
    QList<UserSession *> allUserSessions() const;
    qsizetype userSessionCount() const { return m_sessionsById.size(); }
    QList<UserSession *> userSessionsByClientType(const ClientType &clientType) const;
    QList<UserSession *> userSessionsByUserId(qint64 userId) const;
    // Calls visit with each session of the user, in the order of userSessionsByUserId,
    // without making a list.
    template<typename Visit> void forEachUserSessionOfUser(qint64 userId, Visit &&visit) const
    {
        auto [it, end] = m_sessionsByUserId.equal_range(userId);
        for (; it != end; ++it) {
            visit(it.value());
        }
    }
    // The sessions of each id in turn; an id listed twice lists its sessions twice.
    QList<UserSession *> userSessionsByUserIds(const QList<qint64> &userIds) const;
    // The sessions of the members of each room in turn, each session once.
    QList<UserSession *> userSessionsByRoomIds(const QList<qint64> &roomIds) const;

    // Interval of the UDP key renewals of sessions made from now on. Tests shorten it.
    void setUdpCryptKeyRenewalIntervalInMillis(qint64 intervalInMillis);
    qint64 udpCryptKeyRenewalIntervalInMillis() const { return m_udpCryptKeyRenewalIntervalInMillis; }

signals:
    void userSessionCreated(UserSession *session);
    // The session is still listed while this is emitted.
    void userSessionIsAboutToBeDestroyed(UserSession *session);
    void userSessionIdleStateChanged(UserSession *session);
    void userSessionUserIntercomSummaryChanged(UserSession *session);
    void userSessionDiagnosticSettingsChanged(UserSession *session);
    void userSessionUdpCryptKeyChanged(UserSession *session);
    void userSessionClientDeviceTokenChanged(UserSession *session);
    void userSessionVoIpDeviceTokenChanged(UserSession *session);
    void userSessionPushNotificationEncryptionKeyChanged(UserSession *session);
    void userPushNotificationOptionsChanged(UserSession *session);
    // The last frame-protocol connection of the session is being destroyed; the session has
    // not reacted yet and still lists the connection.
    void lastConnectionForUserSessionIsAboutToBeDestroyed(UserSession *session);

private slots:
    void onUserSessionIsAboutToBeDestroyed(UserSession *session);
    void onUserSessionIdleStateChanged();
    void onUserSessionUserIntercomSummaryChanged();
    void onConnectionIsAboutToBeDestroyed(TcpConnection *connection);

private:
    void registerUserSession(UserSession *session);

    SorbelServer *m_server = nullptr;
    QHash<QByteArray, UserSession *> m_sessionsById;
    QHash<QByteArray, UserSession *> m_sessionsByIdHash;
    QMultiHash<qint64, UserSession *> m_sessionsByUserId;
    qint64 m_udpCryptKeyRenewalIntervalInMillis;
};
