/*
 * Asks for the SMTP options with a message that holds nothing but a request id. A sender gets one
 * from withNextRequestId() and writes it with toArgs(), and a receiver rebuilds it with fromArgs()
 * under the same id.
 */
#include "server_property/SmtpServerOptionsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

SmtpServerOptionsRequest::SmtpServerOptionsRequest()
    : Request(NetworkMessageType::SmtpServerOptionsRequest)
{ }

SmtpServerOptionsRequest::SmtpServerOptionsRequest(qint32 requestId)
    : Request(NetworkMessageType::SmtpServerOptionsRequest, requestId)
{ }

// A named factory is used because the constructor with one number takes that number as an existing
// id.
SmtpServerOptionsRequest SmtpServerOptionsRequest::withNextRequestId()
{
    return SmtpServerOptionsRequest(nextRequestId());
}

SmtpServerOptionsRequest SmtpServerOptionsRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    // Must come before the id is used, since a failed read leaves no usable number.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return SmtpServerOptionsRequest();
    }
    return SmtpServerOptionsRequest(requestId);
}

ArgList SmtpServerOptionsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString SmtpServerOptionsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SmtpServerOptionsRequest::toString")),
        QString());
    // Shows whether the request is null, which tells the default request returned for a bad list
    // from one that was read.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    return builder.toString();
}

} // namespace client_server_protocol
