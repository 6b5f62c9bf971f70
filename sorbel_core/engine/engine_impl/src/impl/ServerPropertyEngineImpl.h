#pragma once

#include "GlobalPermissions.h"
#include "RoomPermissions.h"
#include "ServerPropertyEngine.h"
#include "ServerPropertyType.h"

#include <optional>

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
    // Forgets the decoded permission layers; the next read decodes the stored ones again. For a
    // rolled-back turn and an emptied storage cache.
    void dropDecodedPermissionLayers();

signals:
    void engineEvent(const EngineEvent &event);

private:
    ServerProperty storedServerProperty(ServerPropertyType::Value type);

    Storage *m_storage;
    Engine *m_engine;
    // The three basic permission layers are read by every permission check; decoding the
    // stored blob cost more than the rest of a check. Only this object writes them.
    std::optional<GlobalPermissions> m_basicGlobalPermissions;
    std::optional<RoomPermissions> m_basicPublicRoomPermissions;
    std::optional<RoomPermissions> m_basicPrivateRoomPermissions;
};

} // namespace engine_impl
