#pragma once

#include "DirectoryServerOptions.h"
#include "GlobalPermissions.h"
#include "RoomPermissions.h"
#include "SelfSignedSslCertificateOptions.h"
#include "ServerPushNotificationOptions.h"
#include "SmtpServerOptions.h"
#include "UserSelfRegistrationOptions.h"
#include "WebApiAccessTokens.h"
#include "WebClientOptions.h"

#include <QByteArray>
#include <QObject>

// The server-wide settings: one typed getter and setter per property. A getter answers with a
// usable object also when nothing is stored; a setter announces only a real change.
// Reached through Engine; only the engine creates the implementation.
class ServerPropertyEngine : public QObject
{
public:
    explicit ServerPropertyEngine(QObject *parent)
        : QObject(parent)
    { }

    virtual GlobalPermissions basicGlobalPermissions() = 0;
    virtual void setBasicGlobalPermissions(const GlobalPermissions &permissions) = 0;
    virtual RoomPermissions basicPublicRoomPermissions() = 0;
    virtual void setBasicPublicRoomPermissions(const RoomPermissions &permissions) = 0;
    virtual RoomPermissions basicPrivateRoomPermissions() = 0;
    virtual void setBasicPrivateRoomPermissions(const RoomPermissions &permissions) = 0;
    virtual WebApiAccessTokens webApiAccessTokens() = 0;
    virtual void setWebApiAccessTokens(const WebApiAccessTokens &tokens) = 0;
    virtual ServerPushNotificationOptions serverPushNotificationOptions() = 0;
    virtual void setServerPushNotificationOptions(const ServerPushNotificationOptions &options) = 0;
    virtual DirectoryServerOptions directoryServerOptions() = 0;
    virtual void setDirectoryServerOptions(const DirectoryServerOptions &options) = 0;
    virtual SmtpServerOptions smtpServerOptions() = 0;
    virtual void setSmtpServerOptions(const SmtpServerOptions &options) = 0;
    virtual UserSelfRegistrationOptions userSelfRegistrationOptions() = 0;
    virtual void setUserSelfRegistrationOptions(const UserSelfRegistrationOptions &options) = 0;
    // The first call on an empty database makes and stores the id.
    virtual QByteArray serverId() = 0;
    virtual void setServerId(const QByteArray &serverId) = 0;
    virtual void resetServerId() = 0;
    virtual SelfSignedSslCertificateOptions selfSignedSslCertificateOptions() = 0;
    virtual void setSelfSignedSslCertificateOptions(const SelfSignedSslCertificateOptions &options) = 0;
    virtual WebClientOptions webClientOptions() = 0;
    virtual void setWebClientOptions(const WebClientOptions &options) = 0;
};
