/*
 * Carries a health request, which has no fields beyond its request id, to and from a one-element
 * argument list.
 */
#include "diagnostics/ServerHealthRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

ServerHealthRequest::ServerHealthRequest()
    : Request(NetworkMessageType::ServerHealthRequest)
{ }

ServerHealthRequest::ServerHealthRequest(qint32 requestId)
    : Request(NetworkMessageType::ServerHealthRequest, requestId)
{ }

ServerHealthRequest ServerHealthRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    // The id is what distinguishes one request from another, so without it the result is the null
    // request. Extra elements are ignored.
    if (!args.getInt32(0, &requestId)) {
        qCritical() << "Wrong args:" << args.toString();
        return ServerHealthRequest();
    }
    return ServerHealthRequest(requestId);
}

ArgList ServerHealthRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString ServerHealthRequest::toString() const
{
    // The class name in the output is cut from this literal, so the literal has to follow a rename
    // of the class by hand.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::ServerHealthRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    return builder.toString();
}

} // namespace client_server_protocol
