#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class RequestHandler;
class SorbelServer;

namespace client_server_protocol {
class NetworkMessage;
}

namespace network_message_processor_impl {

// The handler of a request type accepted before login, with its own copy of the request,
// user id -1 and no session; null for any other type. The connection id is empty for the
// HTTP side.
RequestHandler *createPreLoginHandler(
    const client_server_protocol::NetworkMessage &message, SorbelServer *server, const QString &connectionId);

// The handler of a logged-in session's request type; null for a type without a handler.
RequestHandler *createLoggedInHandler(const client_server_protocol::NetworkMessage &message, qint64 userId,
    const QByteArray &userSessionId, SorbelServer *server, const QString &connectionId);

// Allocates the handler for the message, which must be of the handler's request class
// (Handler::RequestType), and initialises its base.
template<typename Handler>
RequestHandler *newRequestHandler(const client_server_protocol::NetworkMessage &message, qint64 userId,
    SorbelServer *server, const QString &connectionId, const QByteArray &userSessionId)
{
    auto *handler = new Handler(static_cast<const typename Handler::RequestType &>(message));
    handler->init(userId, server, connectionId, userSessionId);
    return handler;
}

} // namespace network_message_processor_impl
