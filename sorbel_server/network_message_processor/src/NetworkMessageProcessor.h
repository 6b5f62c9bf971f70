#pragma once

#include "Permission.h"
#include "RequestResult.h"

#include <QByteArray>
#include <QObject>
#include <QtGlobal>

class RequestHandler;
class SorbelServer;
class TcpConnection;

namespace client_server_protocol {
class NetworkMessage;
class Request;
} // namespace client_server_protocol

namespace network_message_processor_impl {
class NetworkMessageProcessorImpl;
}

// Request processing as the rest of the server sees it: every decoded message of a frame
// connection arrives at onNetworkMessage, which finds the sender's session, asks whether the
// user may do what the message asks, and has the type's request handler answer it. The HTTP
// side reaches the same permission check and handler factories for the requests it builds
// from REST calls. Created by the application once, after the server. Main thread only.
class NetworkMessageProcessor : public QObject
{
    Q_OBJECT

public:
    // The implementation is made with the same server and parent; both go with the parent's
    // object tree.
    NetworkMessageProcessor(SorbelServer *server, QObject *parent);
    ~NetworkMessageProcessor() override;

    SorbelServer *server() const { return m_server; }

    // Whether the user may perform the message (denials are logged).
    Permission checkPermission(const client_server_protocol::NetworkMessage &message, qint64 userId) const;
    // The handler of a request accepted before login, for a request without a connection:
    // user id -1, empty session id. Null for a type that needs a login. The caller owns it
    // until startAndDeleteLater and connects responseCreated first.
    RequestHandler *createPreLoginRequestHandler(const client_server_protocol::Request &request) const;
    // The handler of a logged-in user's request, without a connection. Null for a type
    // without a handler. Asks no permission: the caller does so first.
    RequestHandler *createRequestHandler(
        const client_server_protocol::Request &request, qint64 userId, const QByteArray &userSessionId) const;

    network_message_processor_impl::NetworkMessageProcessorImpl *impl() const { return m_impl; }

public slots:
    // One message of a frame connection; it is only read during the call. All answers go to
    // the connection.
    void onNetworkMessage(
        const client_server_protocol::NetworkMessage &networkMessage, TcpConnection *connection);
    // Requests without a connection are not carried out this way: always a null response
    // and "Unsupported".
    RequestResult handleStatelessRequest(const client_server_protocol::Request &request, qint64 userId);

private:
    SorbelServer *m_server = nullptr;
    network_message_processor_impl::NetworkMessageProcessorImpl *m_impl = nullptr;
};
