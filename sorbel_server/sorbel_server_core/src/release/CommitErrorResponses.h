#pragma once

#include "core/NetworkMessageType.h"
#include "core/Response.h"
#include "core/ResponseError.h"

#include <QHash>
#include <QSharedPointer>

// The error form of a response, found from the response alone: the error-response builder
// of the protocol works from the request, so the request type of every response type it
// builds is looked up once, and a response is answered again as if its request had been
// refused. Only responses whose wire form carries the error count: the builder also makes
// short-form responses, which lose the error on the way (a refused ping reads as an answer
// with empty times), and those cannot tell a client that its change was not stored.
class CommitErrorResponses
{
public:
    // The response of the same type and request id carrying the error; an empty pointer for
    // a type whose request has no error response (events, and responses that the builder
    // does not cover) or whose form does not carry it.
    static QSharedPointer<client_server_protocol::Response> errorResponseFor(
        const client_server_protocol::Response &response, const client_server_protocol::ResponseError &error);

private:
    // Whether the error survives encoding and decoding of the response.
    static bool carriesError(const client_server_protocol::Response &errorResponse,
        const client_server_protocol::ResponseError &error);
    // Response type code -> the request type that the builder answers with it, for the
    // response types whose encoded form keeps the error.
    static const QHash<int, client_server_protocol::NetworkMessageType> &requestTypesByResponseType();
};
