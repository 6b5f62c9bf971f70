#pragma once

#include "core/NetworkMessage.h"
#include "core/NetworkMessageType.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

namespace client_server_protocol {

class Response;
class ResponseError;

// What a client is answered for a request that the server refuses before carrying it out
// because it cannot read it whole (a set of more ids than a set may hold, arguments that do not
// fit the request's class): the response of the request's type carrying the error, with the
// request id read from the request's first element, so that the client's waiting request ends.
// Where the response's wire form carries no error, the client is told by a ServerErrorEvent
// with the same text instead. Reentrant: the socket workers call it on their threads.
class RefusedRequestAnswer
{
public:
    // The answer to a client's message whose arguments the decoder refused (createFromUnpacked
    // gave null): the error response with the reason (reasonFor) as its text, or the error
    // event; null when the message is no request or its request id cannot be read.
    static QSharedPointer<const NetworkMessage> forUndecodable(const NetworkMessage::Unpacked &unpacked);

    // Why the arguments cannot be read, as the client is told: "Too many ids: " with the count
    // and the most a set holds, when a list of ids is longer than a set may be; otherwise
    // "Cannot read " and the type's name.
    static QString reasonFor(const NetworkMessage::Unpacked &unpacked);

    // The response of the request type with the request id and the error: the error-response
    // factory's where it has one; else the response class's own, its fields at their defaults,
    // when its arguments carry an error. Null for a type whose response cannot carry one.
    static QSharedPointer<Response> errorResponse(
        NetworkMessageType requestType, qint32 requestId, const ResponseError &error);

    // The request id of a request's argument bytes: their first element, when it is an Int32.
    // Reads those five bytes only.
    static bool readRequestId(const QByteArray &argsBytes, qint32 *out);
};

} // namespace client_server_protocol
