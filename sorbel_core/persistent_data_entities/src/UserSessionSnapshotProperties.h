#pragma once

#include "ClientType.h"
#include "UserPushNotificationOptions.h"

#include <QByteArray>
#include <QString>

// What a login session keeps beyond its ids: the client's platform, its push tokens and key,
// its certificate flag and its push options.
class UserSessionSnapshotProperties
{
public:
    // Unknown client, no tokens, no key, false, default push options.
    UserSessionSnapshotProperties();
    UserSessionSnapshotProperties(const ClientType &clientType, const QString &clientDeviceToken,
        const QString &voIpDeviceToken, const QByteArray &pushNotificationEncryptionKey,
        bool isClientSignedByProductionCertificate,
        const UserPushNotificationOptions &userPushNotificationOptions);

    // Bytes that are no ArgMap give the defaults; missing keys give their defaults.
    static UserSessionSnapshotProperties fromByteArray(const QByteArray &data);
    // An ArgMap with keys 1 to 6, all always written.
    QByteArray toByteArray() const;

    // The log text; tokens and the key show only their lengths.
    QString toString() const;

    const ClientType &clientType() const { return m_clientType; }
    const QString &clientDeviceToken() const { return m_clientDeviceToken; }
    const QString &voIpDeviceToken() const { return m_voIpDeviceToken; }
    const QByteArray &pushNotificationEncryptionKey() const { return m_pushNotificationEncryptionKey; }
    bool isClientSignedByProductionCertificate() const { return m_isClientSignedByProductionCertificate; }
    const UserPushNotificationOptions &userPushNotificationOptions() const
    {
        return m_userPushNotificationOptions;
    }

    friend bool operator==(const UserSessionSnapshotProperties &, const UserSessionSnapshotProperties &)
        = default;

private:
    ClientType m_clientType;
    QString m_clientDeviceToken;
    QString m_voIpDeviceToken;
    QByteArray m_pushNotificationEncryptionKey;
    bool m_isClientSignedByProductionCertificate = false;
    UserPushNotificationOptions m_userPushNotificationOptions;
};
