/*
 * Encodes, decodes and prints a request whose only content is its request id. A sender gets a new
 * id through withNextRequestId, while fromArgs keeps the id that arrived.
 */
#include "server_property/WebClientOptionsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

// Gives the base no request id; fromArgs returns this form for a list it cannot read.
WebClientOptionsRequest::WebClientOptionsRequest()
    : Request(NetworkMessageType::WebClientOptionsRequest)
{ }

WebClientOptionsRequest::WebClientOptionsRequest(qint32 requestId)
    : Request(NetworkMessageType::WebClientOptionsRequest, requestId)
{ }

WebClientOptionsRequest WebClientOptionsRequest::withNextRequestId()
{
    // The id is drawn once, when the request is built, so calling toArgs repeatedly writes the
    // same id.
    return WebClientOptionsRequest(nextRequestId());
}

WebClientOptionsRequest WebClientOptionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return WebClientOptionsRequest();
    }
    return WebClientOptionsRequest(requestId);
}

ArgList WebClientOptionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString WebClientOptionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::WebClientOptionsRequest::toString")),
        QString());
    // Printed beside the id so that a failed decode can be told from a real request.
    builder.addBool(QStringLiteral("isNull()"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    return builder.toString();
}

} // namespace client_server_protocol
