/*
 * Carries replacement web-client options between an object and its argument list. A sender builds
 * it from the options alone and calls toArgs(); a receiver calls fromArgs(), which keeps the id it
 * reads. Both methods rely on the same order, the id and then the options bytes.
 */
#include "server_property/SetWebClientOptionsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SetWebClientOptionsRequest::SetWebClientOptionsRequest()
    : Request(NetworkMessageType::SetWebClientOptionsRequest)
{ }

SetWebClientOptionsRequest::SetWebClientOptionsRequest(
    qint32 requestId, const WebClientOptions &webClientOptions)
    : Request(NetworkMessageType::SetWebClientOptionsRequest, requestId)
    , m_webClientOptions(webClientOptions)
{ }

// Each call draws another id, so two requests built from the same options are still two separate
// requests.
SetWebClientOptionsRequest::SetWebClientOptionsRequest(const WebClientOptions &webClientOptions)
    : SetWebClientOptionsRequest(nextRequestId(), webClientOptions)
{ }

SetWebClientOptionsRequest SetWebClientOptionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QByteArray webClientOptionsBytes = reader.readByteArray();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        // An id that was read correctly is dropped as well, so the caller gets a default request
        // and not one that is half filled.
        return SetWebClientOptionsRequest();
    }
    return SetWebClientOptionsRequest(requestId, WebClientOptions::fromByteArray(webClientOptionsBytes));
}

ArgList SetWebClientOptionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The null record travels as no bytes, so that it reads back as the null record.
    args.appendByteArray(m_webClientOptions.isNull() ? QByteArray() : m_webClientOptions.toByteArray());
    return args;
}

QString SetWebClientOptionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::SetWebClientOptionsRequest::toString")),
        QString());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    // The label is plain text and differs in style from the m_ labels of the sibling requests.
    // Code that searches logs by label has to allow for that.
    builder.add(QStringLiteral("webClientOptions().toString()"), m_webClientOptions.toString());
    return builder.toString();
}

} // namespace client_server_protocol
