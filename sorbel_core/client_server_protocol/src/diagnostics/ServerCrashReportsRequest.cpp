/*
 * Carries a request for crash reports, with its limit, to and from a list of two Int32 elements.
 * Since both have the same type, swapping them in either fromArgs or toArgs would still read
 * without an error but exchange id and limit, so their order must stay the same on both sides.
 */
#include "diagnostics/ServerCrashReportsRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

ServerCrashReportsRequest::ServerCrashReportsRequest()
    : Request(NetworkMessageType::ServerCrashReportsRequest)
{ }

ServerCrashReportsRequest::ServerCrashReportsRequest(qint32 requestId, qint32 limit)
    : Request(NetworkMessageType::ServerCrashReportsRequest, requestId)
    , m_limit(limit)
{ }

ServerCrashReportsRequest ServerCrashReportsRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint32 limit = 0;
    // The second read runs only if the first succeeds. If either fails, the values read so far are
    // dropped and the caller gets the null request.
    if (!args.getInt32(0, &requestId) || !args.getInt32(1, &limit)) {
        qCritical() << "Wrong args:" << args.toString();
        return ServerCrashReportsRequest();
    }
    return ServerCrashReportsRequest(requestId, limit);
}

ArgList ServerCrashReportsRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt32(m_limit);
    return args;
}

QString ServerCrashReportsRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::ServerCrashReportsRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_limit"), QString::number(m_limit));
    return builder.toString();
}

} // namespace client_server_protocol
