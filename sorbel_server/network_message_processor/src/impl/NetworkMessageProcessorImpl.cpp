/*
 * Receives the messages that arrive on a TCP connection and decides which code carries them out.
 * process tries a handler that needs no login, then requires a session, then a permission, then
 * tries a handler for logged-in users, and leaves what remains to ClientMessageRelay. Handlers
 * answer through signals, possibly on a later turn, while refusals are sent directly.
 */
#include "impl/NetworkMessageProcessorImpl.h"

#include "Engine.h"
#include "NetworkMessageStatistician.h"
#include "RequestHandler.h"
#include "ServerErrorEvent.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "User.h"
#include "UserEngine.h"
#include "core/Request.h"
#include "core/Response.h"
#include "core/ResponseError.h"
#include "impl/ClientMessageRelay.h"
#include "impl/RequestHandlerFactories.h"
#include "session/UserSession.h"
#include "session/UserSessionExpirer.h"
#include "session/UserSessionPool.h"

#include <QDebug>

namespace network_message_processor_impl {

// The statistician is a child object and is deleted with this one.
NetworkMessageProcessorImpl::NetworkMessageProcessorImpl(SorbelServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_statistician(new NetworkMessageStatistician(this))
{
    m_statistician->setObjectName(QStringLiteral("[TCP] NetworkMessageStatistician"));
}

NetworkMessageProcessorImpl::~NetworkMessageProcessorImpl() = default;

void NetworkMessageProcessorImpl::onNetworkMessage(
    const client_server_protocol::NetworkMessage &message, TcpConnection *connection)
{
    // The two statistics calls enclose process only; work that a handler does on later turns, such
    // as making thumbnails, falls outside them.
    m_statistician->onProcessingStarted();
    process(message, connection);
    m_statistician->onProcessingFinished(message.type());
}

Permission NetworkMessageProcessorImpl::checkPermission(
    const client_server_protocol::NetworkMessage &message, qint64 userId) const
{
    Engine *engine = m_server->engine();
    const Permission permission = PermissionChecker(userId, engine, m_clock).checkPermission(message);
    if (permission.isDenied()) {
        // The substitute text is for the log only: the permission is returned unchanged, so the
        // client may be sent an empty explanation.
        const QString reason
            = permission.explanation().isEmpty() ? QStringLiteral("Not specified") : permission.explanation();
        qWarning().noquote() << QStringLiteral(
            "Permission denied, operation '%1', user '%2', denial reason: '%3'")
                                    .arg(message.type().name(),
                                        engine->userEngine()->userByUserId(userId).userName(), reason);
    }
    return permission;
}

void NetworkMessageProcessorImpl::process(
    const client_server_protocol::NetworkMessage &message, TcpConnection *connection)
{
    const QString connectionId = connection->connectionIdText();
    if (message.isRequest()) {
        // Comes before the session check, since a client could otherwise never log in. These
        // requests also pass no permission check here. Null means that the type is not one of
        // them, and the message goes on below.
        RequestHandler *handler = createPreLoginHandler(message, m_server, connectionId);
        if (handler != nullptr) {
            // Connected before the start, because a handler may answer within startAndDeleteLater.
            // With the connection as receiver, Qt drops the link when it is destroyed, which is
            // what UserThumbnailsRequestHandler looks for.
            connect(handler, &RequestHandler::responseCreated, connection,
                &TcpConnection::sendToClientWithDeletion);
            handler->startAndDeleteLater();
            return;
        }
    }

    UserSession *session
        = m_server->userSessionPool()->userSessionByUserSessionId(connection->userSessionId());
    if (session == nullptr) {
        connection->sendToClient(client_server_protocol::ServerErrorEvent(
            QStringLiteral("You need to login first to perform this action: ") + message.toString()));
        return;
    }
    // Any message counts as activity, also one that is refused.
    session->userSessionExpirer()->touch();

    // The user id comes from the session, so a client cannot borrow another user's rights by what
    // it writes in the message.
    const Permission permission = checkPermission(message, session->userId());
    if (permission.isDenied()) {
        sendDenial(message, permission, connection);
        return;
    }

    if (message.isRequest()) {
        RequestHandler *handler = createLoggedInHandler(
            message, session->userId(), session->userSessionId(), m_server, connectionId);
        if (handler != nullptr) {
            connect(handler, &RequestHandler::responseCreated, connection,
                &TcpConnection::sendToClientWithDeletion);
            // A second way to answer, for handlers that emit data already encoded; it goes to send
            // without a response object.
            connect(handler, &RequestHandler::encodedResponseCreated, connection, &TcpConnection::send);
            handler->startAndDeleteLater();
            return;
        }
    }
    // Also reached by a request for which neither factory made a handler; unless the relay knows
    // its type, the client gets the "Unhandled case" event.
    processNonRequest(message, session, connection);
}

void NetworkMessageProcessorImpl::processNonRequest(
    const client_server_protocol::NetworkMessage &message, UserSession *session, TcpConnection *connection)
{
    ClientMessageRelay relay(m_server, session, connection);
    if (relay.relay(message))
        return;
    connection->sendToClient(client_server_protocol::ServerErrorEvent(
        QStringLiteral("Unhandled case: %1").arg(message.type().value())));
}

void NetworkMessageProcessorImpl::sendDenial(const client_server_protocol::NetworkMessage &message,
    const Permission &permission, TcpConnection *connection)
{
    // A denied request gets an error response made from the request itself, with error code 1, so
    // the client can match it to what it asked. If none can be made, the explanation goes out as a
    // ServerErrorEvent, as it does for messages that are not requests.
    if (message.isRequest()) {
        const QSharedPointer<client_server_protocol::Response> response
            = client_server_protocol::NetworkMessage::createErrorResponse(
                static_cast<const client_server_protocol::Request &>(message),
                client_server_protocol::ResponseError(1, permission.explanation()));
        if (!response.isNull()) {
            connection->sendToClient(*response);
            return;
        }
    }
    connection->sendToClient(client_server_protocol::ServerErrorEvent(permission.explanation()));
}

} // namespace network_message_processor_impl
