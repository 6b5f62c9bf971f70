/*
 * Tells clients about a changed server property, choosing the recipients by its type: permissions
 * go to all user sessions, while directory, SMTP, web-client and push options go to
 * administrators. The directory password and the Android private key are blanked in the copies
 * sent out. A change of the Firebase part of the push options also goes to Android connections and
 * ends Android sessions that have no connection.
 */
#include "engine_events/ServerPropertyChangedEngineEventHandler.h"

#include "Engine.h"
#include "ServerPropertyChangedEngineEvent.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "TcpConnectionPool.h"
#include "UserEngine.h"
#include "engine_events/EngineEventHandler.h"
#include "permissions/basic_global/BasicGlobalPermissionsChangedEvent.h"
#include "permissions/private_room/BasicPrivateRoomPermissionsChangedEvent.h"
#include "permissions/public_room/BasicPublicRoomPermissionsChangedEvent.h"
#include "push_notifications/FirebaseOptionsChangedEvent.h"
#include "server_property/DirectoryServerOptionsChangedEvent.h"
#include "server_property/ServerPushNotificationOptionsChangedEvent.h"
#include "server_property/SmtpServerOptionsChangedEvent.h"
#include "server_property/WebClientOptionsChangedEvent.h"
#include "session/TcpConnectionFinder.h"
#include "session/UserSession.h"
#include "session/UserSessionPool.h"

#include <QList>

ServerPropertyChangedEngineEventHandler::ServerPropertyChangedEngineEventHandler(
    SorbelServer *server, EngineEventHandler *parent)
    : QObject(parent)
    , m_server(server)
{ }

DirectoryServerOptions ServerPropertyChangedEngineEventHandler::withoutAdminPassword(
    const DirectoryServerOptions &options)
{
    // Null options are passed on as they are, so they stay null instead of being rebuilt as an
    // object with fields.
    if (options.isNull())
        return options;
    // The options are rebuilt field by field, with an empty string in the place of the admin
    // password. A field added to the class has to be added here too, or administrators are sent
    // options without its value.
    return DirectoryServerOptions(options.isDirectoryServerEnabled(), options.hostPort(),
        options.isSslEnabled(), options.adminDn(), QString(), options.baseDnForUserAuth(),
        options.attrNameForUserAuth(), options.isUserSyncEnabled(), options.userSyncIntervalInMillis(),
        options.fieldMapping());
}

void ServerPropertyChangedEngineEventHandler::handle(const ServerPropertyChangedEngineEvent &event)
{
    ServerPropertyEngine *properties = m_server->engine()->serverPropertyEngine();
    const TcpConnectionFinder finder(m_server);
    switch (event.serverProperty().type().value()) {
    case ServerPropertyType::BasicGlobalPermissions:
        // The value sent for permissions is read from the engine at this moment, not taken from
        // the event, as the SMTP and web-client cases do.
        finder.connectionsOfAllUserSessions().sendToAll(
            client_server_protocol::BasicGlobalPermissionsChangedEvent(properties->basicGlobalPermissions()));
        break;
    case ServerPropertyType::BasicPublicRoomPermissions:
        finder.connectionsOfAllUserSessions().sendToAll(
            client_server_protocol::BasicPublicRoomPermissionsChangedEvent(
                properties->basicPublicRoomPermissions()));
        break;
    case ServerPropertyType::BasicPrivateRoomPermissions:
        finder.connectionsOfAllUserSessions().sendToAll(
            client_server_protocol::BasicPrivateRoomPermissionsChangedEvent(
                properties->basicPrivateRoomPermissions()));
        break;
    case ServerPropertyType::ServerPushNotificationOptions:
        handleServerPushNotificationOptions(event);
        break;
    case ServerPropertyType::DirectoryServerOptions:
        sendToAdmins(client_server_protocol::DirectoryServerOptionsChangedEvent(
            withoutAdminPassword(properties->directoryServerOptions())));
        break;
    case ServerPropertyType::SmtpServerOptions:
        sendToAdmins(client_server_protocol::SmtpServerOptionsChangedEvent(
            event.serverProperty().toSmtpServerOptions()));
        break;
    case ServerPropertyType::WebClientOptions:
        sendToAdmins(client_server_protocol::WebClientOptionsChangedEvent(
            event.serverProperty().toWebClientOptions()));
        break;
    default:
        // Web API access tokens, self-registration options, the server id and the
        // self-signed certificate concern no client here.
        break;
    }
}

void ServerPropertyChangedEngineEventHandler::handleServerPushNotificationOptions(
    const ServerPropertyChangedEngineEvent &event)
{
    ServerPushNotificationOptions newOptions
        = m_server->engine()->serverPropertyEngine()->serverPushNotificationOptions();
    const ServerPushNotificationOptions oldOptions
        = event.oldServerProperty().toServerPushNotificationOptions();

    // The full options are compared, before the key is blanked. A change of the private key alone
    // therefore still sends an event, although the key in it is empty.
    if (newOptions != oldOptions) {
        // The key is removed from a copy, so newOptions stays complete for the Firebase comparison
        // below.
        ServerPushNotificationOptions withoutKey = newOptions;
        ServerPushNotificationOptions::replaceAndroidPrivateKey(QString(), &withoutKey);
        sendToAdmins(client_server_protocol::ServerPushNotificationOptionsChangedEvent(withoutKey));
    }

    const FirebaseOptions firebaseOptions = newOptions.firebaseOptions();
    // Android clients are concerned only by the Firebase part. If, for example, just the pushes
    // for iOS are switched off, administrators get their event above and the method ends here,
    // with all sessions left alone.
    if (firebaseOptions == oldOptions.firebaseOptions())
        return;
    TcpConnectionFinder(m_server)
        .connectionsByClientType(ClientType::Android)
        .sendToAll(client_server_protocol::FirebaseOptionsChangedEvent(firebaseOptions));
    // Android sessions kept only for pushes were registered with the old project: they must
    // log in again. Connected ones learn of the new project from the event.
    const QList<UserSession *> androidSessions
        = m_server->userSessionPool()->userSessionsByClientType(ClientType::Android);
    for (UserSession *session : androidSessions) {
        // A session with at least one connection is kept. deleteLater leaves the others alive
        // until control is back in the event loop, so the pointers in the list stay valid during
        // the loop.
        if (m_server->tcpConnectionPool()->connectionsByUserSessionId(session->userSessionId()).isEmpty())
            session->deleteLater();
    }
}

void ServerPropertyChangedEngineEventHandler::sendToAdmins(
    const client_server_protocol::NetworkMessage &message)
{
    // The administrators are determined anew for each message, so a user who has just gained or
    // lost that role is treated by its current state.
    const FlatSet<qint64> adminIds = m_server->engine()->userEngine()->adminUserIds();
    TcpConnectionFinder(m_server).connectionsByUserIds(adminIds.values()).sendToAll(message);
}
