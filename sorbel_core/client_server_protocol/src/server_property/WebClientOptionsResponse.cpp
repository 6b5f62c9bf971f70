/*
 * Carries the request id, an error and the web-client options between the object and its argument
 * list. fromArgs first takes the raw elements, checks the reader once, and only then parses the
 * error and the options from their bytes. A failed read is logged and gives the default-built
 * response.
 */
#include "server_property/WebClientOptionsResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

WebClientOptionsResponse::WebClientOptionsResponse()
    : Response(NetworkMessageType::WebClientOptionsResponse)
{ }

WebClientOptionsResponse::WebClientOptionsResponse(
    qint32 requestId, const ResponseError &error, const WebClientOptions &webClientOptions)
    : Response(NetworkMessageType::WebClientOptionsResponse, requestId, error)
    , m_webClientOptions(webClientOptions)
{ }

WebClientOptionsResponse WebClientOptionsResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    // The reads follow the order of the appends in toArgs; error and options are both byte arrays,
    // so swapping them would not show up as a wrong element type.
    const qint32 requestId = reader.readInt32();
    const QByteArray errorBytes = reader.readByteArray();
    const QByteArray webClientOptionsBytes = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return WebClientOptionsResponse();
    }
    return WebClientOptionsResponse(requestId, ResponseError::fromByteArray(errorBytes),
        WebClientOptions::fromByteArray(webClientOptionsBytes));
}

ArgList WebClientOptionsResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The error is written even when it is empty, because fromArgs expects an element in this
    // position.
    args.appendByteArray(error().toByteArray());
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(m_webClientOptions.isNull() ? QByteArray() : m_webClientOptions.toByteArray());
    return args;
}

QString WebClientOptionsResponse::toString() const
{
    // The text of the base class goes to the builder, so only the options are added here.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::WebClientOptionsResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("webClientOptions().toString()"), m_webClientOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
