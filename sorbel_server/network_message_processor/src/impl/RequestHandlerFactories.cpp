#include "impl/RequestHandlerFactories.h"

#include "RequestHandler.h"
#include "core/NetworkMessage.h"
#include "handlers/handshake_login/HandshakeRequestHandler.h"
#include "handlers/handshake_login/InitConnectionRequestHandler.h"
#include "handlers/handshake_login/LoginRequestHandler.h"
#include "handlers/handshake_login/LogoutRequestHandler.h"
#include "handlers/handshake_login/RenewWebApiAccessTokenRequestHandler.h"
#include "handlers/handshake_login/SetIdleStateRequestHandler.h"
#include "handlers/handshake_login/SetPushNotificationEncryptionKeyRequestHandler.h"
#include "handlers/handshake_login/SetUserPushNotificationOptionsRequestHandler.h"
#include "handlers/permissions/BasicGlobalPermissionsRequestHandler.h"
#include "handlers/permissions/BasicPrivateRoomPermissionsRequestHandler.h"
#include "handlers/permissions/BasicPublicRoomPermissionsRequestHandler.h"
#include "handlers/permissions/SetBasicGlobalPermissionsRequestHandler.h"
#include "handlers/permissions/SetBasicPrivateRoomPermissionsRequestHandler.h"
#include "handlers/permissions/SetBasicPublicRoomPermissionsRequestHandler.h"
#include "handlers/server_options/DirectoryServerOptionsRequestHandler.h"
#include "handlers/server_options/ResetServerIdRequestHandler.h"
#include "handlers/server_options/ServerPushNotificationOptionsRequestHandler.h"
#include "handlers/server_options/SetDirectoryServerOptionsRequestHandler.h"
#include "handlers/server_options/SetServerPushNotificationOptionsRequestHandler.h"
#include "handlers/server_options/SetSmtpServerOptionsRequestHandler.h"
#include "handlers/server_options/SetUserSelfRegistrationOptionsRequestHandler.h"
#include "handlers/server_options/SetWebClientOptionsRequestHandler.h"
#include "handlers/server_options/SmtpServerOptionsRequestHandler.h"
#include "handlers/server_options/UserSelfRegistrationOptionsRequestHandler.h"
#include "handlers/server_options/WebClientOptionsRequestHandler.h"
#include "handlers/user_session/DeleteUserSessionRequestHandler.h"
#include "handlers/user_session/UserSessionInfosRequestHandler.h"

// Every request type has its own handler class, named after the request class with "Handler"
// appended; each family of handlers enters its types below, one line per type:
//     case NetworkMessageType::LogoutRequest:
//         return newRequestHandler<LogoutRequestHandler>(message, userId, server, connectionId, userSessionId);
// A type without an entry yields no handler and is answered as unhandled.

namespace network_message_processor_impl {

RequestHandler *createPreLoginHandler(
    const client_server_protocol::NetworkMessage &message, SorbelServer *server, const QString &connectionId)
{
    Q_UNUSED(server)
    Q_UNUSED(connectionId)
    switch (message.type().value()) {
    case client_server_protocol::NetworkMessageType::HandshakeRequest:
        return newRequestHandler<HandshakeRequestHandler>(message, -1, server, connectionId, QByteArray());
    case client_server_protocol::NetworkMessageType::LoginRequest:
        return newRequestHandler<LoginRequestHandler>(message, -1, server, connectionId, QByteArray());
    case client_server_protocol::NetworkMessageType::InitConnectionRequest:
        return newRequestHandler<InitConnectionRequestHandler>(
            message, -1, server, connectionId, QByteArray());
    default:
        return nullptr;
    }
}

RequestHandler *createLoggedInHandler(const client_server_protocol::NetworkMessage &message, qint64 userId,
    const QByteArray &userSessionId, SorbelServer *server, const QString &connectionId)
{
    Q_UNUSED(userId)
    Q_UNUSED(userSessionId)
    Q_UNUSED(server)
    Q_UNUSED(connectionId)
    switch (message.type().value()) {
    case client_server_protocol::NetworkMessageType::LogoutRequest:
        return newRequestHandler<LogoutRequestHandler>(message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetPushNotificationEncryptionKeyRequest:
        return newRequestHandler<SetPushNotificationEncryptionKeyRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::RenewWebApiAccessTokenRequest:
        return newRequestHandler<RenewWebApiAccessTokenRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetIdleStateRequest:
        return newRequestHandler<SetIdleStateRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetUserPushNotificationOptionsRequest:
        return newRequestHandler<SetUserPushNotificationOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::BasicGlobalPermissionsRequest:
        return newRequestHandler<BasicGlobalPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetBasicGlobalPermissionsRequest:
        return newRequestHandler<SetBasicGlobalPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::BasicPublicRoomPermissionsRequest:
        return newRequestHandler<BasicPublicRoomPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetBasicPublicRoomPermissionsRequest:
        return newRequestHandler<SetBasicPublicRoomPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::BasicPrivateRoomPermissionsRequest:
        return newRequestHandler<BasicPrivateRoomPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetBasicPrivateRoomPermissionsRequest:
        return newRequestHandler<SetBasicPrivateRoomPermissionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::UserSessionInfosRequest:
        return newRequestHandler<UserSessionInfosRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::DeleteUserSessionRequest:
        return newRequestHandler<DeleteUserSessionRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::DirectoryServerOptionsRequest:
        return newRequestHandler<DirectoryServerOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetDirectoryServerOptionsRequest:
        return newRequestHandler<SetDirectoryServerOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::ServerPushNotificationOptionsRequest:
        return newRequestHandler<ServerPushNotificationOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetServerPushNotificationOptionsRequest:
        return newRequestHandler<SetServerPushNotificationOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SmtpServerOptionsRequest:
        return newRequestHandler<SmtpServerOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetSmtpServerOptionsRequest:
        return newRequestHandler<SetSmtpServerOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::UserSelfRegistrationOptionsRequest:
        return newRequestHandler<UserSelfRegistrationOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetUserSelfRegistrationOptionsRequest:
        return newRequestHandler<SetUserSelfRegistrationOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::WebClientOptionsRequest:
        return newRequestHandler<WebClientOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::SetWebClientOptionsRequest:
        return newRequestHandler<SetWebClientOptionsRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    case client_server_protocol::NetworkMessageType::ResetServerIdRequest:
        return newRequestHandler<ResetServerIdRequestHandler>(
            message, userId, server, connectionId, userSessionId);
    default:
        return nullptr;
    }
}

} // namespace network_message_processor_impl
