/*
 * Builds one response for both outcomes: a version mismatch only fills in the error, while the
 * server id, the supported version and the message types are sent either way. The client can thus
 * read from a refusal what the server expects.
 */
#include "handlers/handshake_login/HandshakeRequestHandler.h"

#include "Engine.h"
#include "ServerPropertyEngine.h"
#include "SorbelServer.h"
#include "TcpConnection.h"
#include "core/ResponseError.h"
#include "handshake_login_logout/HandshakeResponse.h"
#include "prime/HostPort.h"

#include <QList>

namespace network_message_processor_impl {

HandshakeRequestHandler::HandshakeRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *HandshakeRequestHandler::handle()
{
    constexpr qint32 SupportedProtocolVersion = 21;

    TcpConnection *tcpConnection = connection();
    // The version is recorded before it is checked, so an unsupported one is kept on the
    // connection too. Without a connection there is nothing to record on, and the answer is made
    // all the same.
    if (tcpConnection != nullptr)
        tcpConnection->setClientProtocolVersion(m_request.clientProtocolVersion());

    client_server_protocol::ResponseError error;
    // A client with version 20 reads "from 21 to 21" in the text, as a single version is both ends
    // of the range.
    if (m_request.clientProtocolVersion() != SupportedProtocolVersion) {
        error = client_server_protocol::ResponseError(
            QStringLiteral("Unsupported protocol version provided by client: ")
            + QString::number(m_request.clientProtocolVersion())
            + QStringLiteral("; while server expects protocol version from ")
            + QString::number(SupportedProtocolVersion) + QStringLiteral(" to ")
            + QString::number(SupportedProtocolVersion));
    }

    // The response takes the types as plain 16-bit numbers, so each is unwrapped to its value.
    QList<qint16> supportedTypes;
    const QList<client_server_protocol::NetworkMessageType> &allTypes
        = client_server_protocol::NetworkMessageType::allValues();
    supportedTypes.reserve(allTypes.size());
    for (const client_server_protocol::NetworkMessageType type : allTypes)
        supportedTypes.append(type.value());

    return new client_server_protocol::HandshakeResponse(m_request.requestId(), error,
        SupportedProtocolVersion, SupportedProtocolVersion, HostPort(),
        server()->engine()->serverPropertyEngine()->serverId(), supportedTypes);
}

} // namespace network_message_processor_impl
