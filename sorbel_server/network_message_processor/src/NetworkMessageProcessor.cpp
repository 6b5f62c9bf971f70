/*
 * Forwards the server's calls to the code that does the work. Messages from a connection and
 * permission checks go to the implementation object, while handlers for requests without a
 * connection come straight from the factory functions, which get an empty string in the last
 * place. No state changes here after construction.
 */
#include "NetworkMessageProcessor.h"

#include "impl/NetworkMessageProcessorImpl.h"
#include "impl/RequestHandlerFactories.h"

#include "core/Request.h"

NetworkMessageProcessor::NetworkMessageProcessor(SorbelServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_impl(new network_message_processor_impl::NetworkMessageProcessorImpl(server, parent))
{
    // Registration lets Qt carry a RequestResult through queued calls, which need to copy it by
    // its type.
    qRegisterMetaType<RequestResult>();
}

NetworkMessageProcessor::~NetworkMessageProcessor() = default;

Permission NetworkMessageProcessor::checkPermission(
    const client_server_protocol::NetworkMessage &message, qint64 userId) const
{
    return m_impl->checkPermission(message, userId);
}

RequestHandler *NetworkMessageProcessor::createPreLoginRequestHandler(
    const client_server_protocol::Request &request) const
{
    return network_message_processor_impl::createPreLoginHandler(request, m_server, QString());
}

RequestHandler *NetworkMessageProcessor::createRequestHandler(
    const client_server_protocol::Request &request, qint64 userId, const QByteArray &userSessionId) const
{
    return network_message_processor_impl::createLoggedInHandler(
        request, userId, userSessionId, m_server, QString());
}

void NetworkMessageProcessor::onNetworkMessage(
    const client_server_protocol::NetworkMessage &networkMessage, TcpConnection *connection)
{
    m_impl->onNetworkMessage(networkMessage, connection);
}

RequestResult NetworkMessageProcessor::handleStatelessRequest(
    const client_server_protocol::Request &request, qint64 userId)
{
    // The arguments do not matter, as the answer is the same for any request.
    Q_UNUSED(request)
    Q_UNUSED(userId)
    return RequestResult {nullptr, QStringLiteral("Unsupported")};
}
