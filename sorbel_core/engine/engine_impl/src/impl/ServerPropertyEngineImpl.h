#pragma once

#include "ServerPropertyEngine.h"
#include "ServerPropertyType.h"

class Engine;
class EngineEvent;
class ServerProperty;
class Storage;

namespace engine_impl {

class ServerPropertyEngineImpl : public ServerPropertyEngine
{
    Q_OBJECT

public:
    static constexpr int serverIdSize = 16;

    // The engine becomes the parent; neither pointer is owned.
    ServerPropertyEngineImpl(Storage *storage, Engine *engine);

    GlobalPermissions basicGlobalPermissions() override;
    void setBasicGlobalPermissions(const GlobalPermissions &permissions) override;
    RoomPermissions basicPublicRoomPermissions() override;
    void setBasicPublicRoomPermissions(const RoomPermissions &permissions) override;
    RoomPermissions basicPrivateRoomPermissions() override;
    void setBasicPrivateRoomPermissions(const RoomPermissions &permissions) override;
    WebApiAccessTokens webApiAccessTokens() override;
    void setWebApiAccessTokens(const WebApiAccessTokens &tokens) override;
    ServerPushNotificationOptions serverPushNotificationOptions() override;
    void setServerPushNotificationOptions(const ServerPushNotificationOptions &options) override;
    DirectoryServerOptions directoryServerOptions() override;
    void setDirectoryServerOptions(const DirectoryServerOptions &options) override;
    SmtpServerOptions smtpServerOptions() override;
    void setSmtpServerOptions(const SmtpServerOptions &options) override;
    UserSelfRegistrationOptions userSelfRegistrationOptions() override;
    void setUserSelfRegistrationOptions(const UserSelfRegistrationOptions &options) override;
    QByteArray serverId() override;
    void setServerId(const QByteArray &serverId) override;
    void resetServerId() override;
    SelfSignedSslCertificateOptions selfSignedSslCertificateOptions() override;
    void setSelfSignedSslCertificateOptions(const SelfSignedSslCertificateOptions &options) override;
    WebClientOptions webClientOptions() override;
    void setWebClientOptions(const WebClientOptions &options) override;

    // Writes and announces the property, unless the stored one of its type is equal.
    void setServerProperty(const ServerProperty &serverProperty);

signals:
    void engineEvent(const EngineEvent &event);

private:
    ServerProperty storedServerProperty(ServerPropertyType::Value type);

    Storage *m_storage;
    Engine *m_engine;
};

} // namespace engine_impl
