/*
 * Converts the logout request, which holds nothing but its request id, to an argument list and
 * back, and prints it for logs.
 */
#include "handshake_login_logout/LogoutRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

LogoutRequest::LogoutRequest()
    : Request(NetworkMessageType::LogoutRequest)
{ }

LogoutRequest::LogoutRequest(qint32 requestId)
    : Request(NetworkMessageType::LogoutRequest, requestId)
{ }

LogoutRequest LogoutRequest::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    if (reader.hasError()) {
        // The arguments can be printed in full here, as this message defines no secret element.
        qCritical() << "Wrong args:" << args.toString();
        return LogoutRequest();
    }
    return LogoutRequest(requestId);
}

ArgList LogoutRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString LogoutRequest::toString() const
{
    // The builder gets an empty base text, so the null flag and the request id are added by hand
    // below.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::LogoutRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    return builder.toString();
}

} // namespace client_server_protocol
