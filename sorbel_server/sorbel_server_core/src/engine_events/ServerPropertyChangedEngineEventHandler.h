#pragma once

#include <QObject>

class DirectoryServerOptions;
class EngineEventHandler;
class ServerPropertyChangedEngineEvent;
class SorbelServer;

namespace client_server_protocol {
class NetworkMessage;
}

// Turns a changed server property into the matching client event: the basic permissions go to
// every session, the directory-server, push, SMTP and web-client options to administrators. A
// change of the organisation's own Firebase project also reaches every Android connection
// and retires the Android sessions that have no connection. The directory server's bind
// password and the custom Android private key never leave the server here. Stateless; main
// thread only.
class ServerPropertyChangedEngineEventHandler : public QObject
{
    Q_OBJECT

public:
    ServerPropertyChangedEngineEventHandler(SorbelServer *server, EngineEventHandler *parent);

    void handle(const ServerPropertyChangedEngineEvent &event);

    // The options as clients see them: the bind password empty, everything else kept.
    static DirectoryServerOptions withoutAdminPassword(const DirectoryServerOptions &options);

private:
    void handleServerPushNotificationOptions(const ServerPropertyChangedEngineEvent &event);
    // The first connection of every session of every administrator, whatever the status.
    void sendToAdmins(const client_server_protocol::NetworkMessage &message);

    SorbelServer *m_server = nullptr;
};
