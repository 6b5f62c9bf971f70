#pragma once

#include "ClientType.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The address of one push: the client session that it goes to, with the device tokens and the
// encryption key of that session. The device tokens and the key are secrets and never logged.
class PushDeliveryContext
{
public:
    PushDeliveryContext(const QByteArray &serverId, qint64 userId, ClientType clientType,
        const QString &clientDeviceToken, const QString &voIpDeviceToken,
        bool isClientSignedByProductionCertificate, const QByteArray &pushNotificationEncryptionKey);

    // The bytes of the server-id property.
    const QByteArray &serverId() const { return m_serverId; }
    // The recipient.
    qint64 userId() const { return m_userId; }
    // Only Android and iOS sessions are pushed to.
    ClientType clientType() const { return m_clientType; }
    // Addresses ordinary pushes.
    const QString &clientDeviceToken() const { return m_clientDeviceToken; }
    // Addresses call pushes.
    const QString &voIpDeviceToken() const { return m_voIpDeviceToken; }
    // For iOS: the production APNs endpoint instead of the development one.
    bool isClientSignedByProductionCertificate() const { return m_isClientSignedByProductionCertificate; }
    // Empty when the session set none; otherwise every push also carries its content encrypted
    // with this key.
    const QByteArray &pushNotificationEncryptionKey() const { return m_pushNotificationEncryptionKey; }

private:
    QByteArray m_serverId;
    qint64 m_userId = 0;
    ClientType m_clientType;
    QString m_clientDeviceToken;
    QString m_voIpDeviceToken;
    bool m_isClientSignedByProductionCertificate = false;
    QByteArray m_pushNotificationEncryptionKey;
};
