#pragma once

#include "DirectoryServerOptions.h"
#include "GlobalPermissions.h"
#include "RoomPermissions.h"
#include "SelfSignedSslCertificateOptions.h"
#include "ServerPropertyType.h"
#include "ServerPushNotificationOptions.h"
#include "SmtpServerOptions.h"
#include "UserSelfRegistrationOptions.h"
#include "WebApiAccessTokens.h"
#include "WebClientOptions.h"

#include <QByteArray>
#include <QString>

// One server-wide setting as stored in the database: its type and the serialised option
// object of that type.
class ServerProperty
{
public:
    // The null property (no row): type Undefined, no data.
    ServerProperty();

    // Each factory copies the object's bytes as they are.
    static ServerProperty fromBasicGlobalPermissions(const GlobalPermissions &permissions);
    static ServerProperty fromWebApiAccessTokens(const WebApiAccessTokens &tokens);
    static ServerProperty fromBasicPublicRoomPermissions(const RoomPermissions &permissions);
    static ServerProperty fromBasicPrivateRoomPermissions(const RoomPermissions &permissions);
    static ServerProperty fromServerPushNotificationOptions(const ServerPushNotificationOptions &options);
    static ServerProperty fromDirectoryServerOptions(const DirectoryServerOptions &options);
    static ServerProperty fromSmtpServerOptions(const SmtpServerOptions &options);
    static ServerProperty fromUserSelfRegistrationOptions(const UserSelfRegistrationOptions &options);
    static ServerProperty fromServerId(const QByteArray &serverId);
    static ServerProperty fromSelfSignedSslCertificateOptions(const SelfSignedSslCertificateOptions &options);
    static ServerProperty fromWebClientOptions(const WebClientOptions &options);

    // The property of a loaded row: the data is decoded with the type's class and kept in the
    // form that class writes, so older or damaged forms are normalised. An unhandled type is
    // logged and gives the null property.
    static ServerProperty fromTypeAndData(const ServerPropertyType &type, const QByteArray &data);

    // Each accessor decodes the data anew; a property of another type gives the value the
    // accessor documents for that case.
    GlobalPermissions toBasicGlobalPermissions() const; // all Granted unless type 1
    WebApiAccessTokens toWebApiAccessTokens() const; // no tokens unless type 2
    RoomPermissions toBasicPublicRoomPermissions() const; // all Granted unless type 3
    RoomPermissions toBasicPrivateRoomPermissions() const; // all Granted unless type 4
    ServerPushNotificationOptions toServerPushNotificationOptions() const; // null unless type 7
    DirectoryServerOptions toDirectoryServerOptions() const; // null unless type 8
    SmtpServerOptions toSmtpServerOptions() const; // null unless type 9
    UserSelfRegistrationOptions toUserSelfRegistrationOptions() const; // null unless type 10
    QByteArray toServerId() const; // empty unless type 11
    SelfSignedSslCertificateOptions toSelfSignedSslCertificateOptions() const; // null unless type 12
    WebClientOptions toWebClientOptions() const; // null unless type 13

    QString toString() const;

    bool isNull() const { return m_isNull; }
    const ServerPropertyType &type() const { return m_type; }
    const QByteArray &data() const { return m_data; }

    friend bool operator==(const ServerProperty &, const ServerProperty &) = default;

private:
    ServerProperty(const ServerPropertyType &type, const QByteArray &data);

    GlobalPermissions resolvedGlobalPermissions(ServerPropertyType::Value type) const;
    RoomPermissions resolvedRoomPermissions(ServerPropertyType::Value type) const;

    bool m_isNull = true;
    ServerPropertyType m_type;
    QByteArray m_data;
};
