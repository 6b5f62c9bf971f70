/*
 * Carries the outcome of a test mail back to the requester as an id and a text. Unlike the
 * responses that hold options, it has no error argument; the text does that work.
 */
#include "server_property/SendTestEmailResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SendTestEmailResponse::SendTestEmailResponse()
    : Response(NetworkMessageType::SendTestEmailResponse)
{ }

// The base gets an empty ResponseError because toArgs() does not write one: an error set here
// would be lost on the way to the receiver.
SendTestEmailResponse::SendTestEmailResponse(qint32 requestId, const QString &errorText)
    : Response(NetworkMessageType::SendTestEmailResponse, requestId, ResponseError())
    , m_errorText(errorText)
{ }

SendTestEmailResponse SendTestEmailResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const QString errorText = reader.readString();
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SendTestEmailResponse();
    }
    // An empty text is passed on like any other, since it is the sign of success and not a missing
    // value.
    return SendTestEmailResponse(requestId, errorText);
}

ArgList SendTestEmailResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendString(m_errorText);
    return args;
}

QString SendTestEmailResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SendTestEmailResponse::toString")),
        Response::toString());
    builder.add(QStringLiteral("m_errorText"), m_errorText);
    return builder.toString();
}

} // namespace client_server_protocol
