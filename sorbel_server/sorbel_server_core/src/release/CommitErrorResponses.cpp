/*
 * Inverts the protocol's error-response builder: it is tried once with every message type, and the
 * response types whose error survives a round trip through bytes are kept in a table. A caller
 * that holds only a response then finds the request type by the response's type code, and the
 * builder makes the error form with the original request id.
 */
#include "release/CommitErrorResponses.h"

#include "core/NetworkMessage.h"
#include "core/Request.h"
#include "serialization/ArgList.h"

#include <QString>

#include <memory>

namespace {

// A request of any type with a given id, for the builder, which reads only those two.
class CommitErrorResponseProbeRequest : public client_server_protocol::Request
{
public:
    CommitErrorResponseProbeRequest(client_server_protocol::NetworkMessageType type, qint32 requestId)
        : Request(type, requestId)
    { }

    ArgList toArgs() const override { return ArgList(); }
    QString toString() const override { return Request::toString(); }
};

} // namespace

QSharedPointer<client_server_protocol::Response> CommitErrorResponses::errorResponseFor(
    const client_server_protocol::Response &response, const client_server_protocol::ResponseError &error)
{
    const auto &requestTypes = requestTypesByResponseType();
    const auto it = requestTypes.constFind(response.type().value());
    if (it == requestTypes.constEnd()) {
        return QSharedPointer<client_server_protocol::Response>();
    }
    return client_server_protocol::NetworkMessage::createErrorResponse(
        CommitErrorResponseProbeRequest(it.value(), response.requestId()), error);
}

bool CommitErrorResponses::carriesError(
    const client_server_protocol::Response &errorResponse, const client_server_protocol::ResponseError &error)
{
    // The decoded message is owned here. Bytes that give no message, or one that is no response,
    // count as losing the error; the isResponse test must precede the cast.
    const std::unique_ptr<client_server_protocol::NetworkMessage> decoded(
        client_server_protocol::NetworkMessage::createFromByteArray(errorResponse.toByteArray(false)));
    return decoded != nullptr && decoded->isResponse()
        && static_cast<const client_server_protocol::Response &>(*decoded).error() == error;
}

const QHash<int, client_server_protocol::NetworkMessageType> &
CommitErrorResponses::requestTypesByResponseType()
{
    // Filled on the first call and only read afterwards, so the cost of encoding and decoding
    // every type is paid once.
    static const QHash<int, client_server_protocol::NetworkMessageType> requestTypes = [] {
        QHash<int, client_server_protocol::NetworkMessageType> byResponseType;
        const client_server_protocol::ResponseError probeError(QStringLiteral("probe"));
        for (const client_server_protocol::NetworkMessageType type :
            client_server_protocol::NetworkMessageType::allValues()) {
            const QSharedPointer<client_server_protocol::Response> errorResponse
                = client_server_protocol::NetworkMessage::createErrorResponse(
                    CommitErrorResponseProbeRequest(type, 0), probeError);
            // The null test comes first because the other two dereference the pointer. Where
            // several request types share a response type, the first usable one in the order of
            // allValues stays.
            if (errorResponse.isNull() || byResponseType.contains(errorResponse->type().value())
                || !carriesError(*errorResponse, probeError)) {
                continue;
            }
            byResponseType.insert(errorResponse->type().value(), type);
        }
        return byResponseType;
    }();
    return requestTypes;
}
