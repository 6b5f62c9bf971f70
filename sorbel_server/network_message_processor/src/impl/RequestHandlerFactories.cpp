#include "impl/RequestHandlerFactories.h"

#include "RequestHandler.h"
#include "core/NetworkMessage.h"

// Every request type has its own handler class, named after the request class
// with "Handler" appended; each family of handlers enters its types below, one
// line per type:
//     case NetworkMessageType::LogoutRequest:
//         return newRequestHandler<LogoutRequestHandler>(message, userId,
//         server, connectionId, userSessionId);
// A type without an entry yields no handler and is answered as unhandled.

namespace network_message_processor_impl {

RequestHandler *
createPreLoginHandler(const client_server_protocol::NetworkMessage &message,
                      SorbelServer *server, const QString &connectionId) {
  Q_UNUSED(server)
  Q_UNUSED(connectionId)
  switch (message.type().value()) {
  default:
    return nullptr;
  }
}

RequestHandler *
createLoggedInHandler(const client_server_protocol::NetworkMessage &message,
                      qint64 userId, const QByteArray &userSessionId,
                      SorbelServer *server, const QString &connectionId) {
  Q_UNUSED(userId)
  Q_UNUSED(userSessionId)
  Q_UNUSED(server)
  Q_UNUSED(connectionId)
  switch (message.type().value()) {
  default:
    return nullptr;
  }
}

} // namespace network_message_processor_impl
