/*
 * Carries a request for recent ping times to and from its positional argument list. toArgs appends
 * the fields in the order in which fromArgs reads them by index, so a change to one needs the same
 * change in the other. A list that does not read ends up as the default-constructed, null request,
 * which callers have to tell from a real one.
 */
#include "diagnostics/PingTimesRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

PingTimesRequest::PingTimesRequest()
    : Request(NetworkMessageType::PingTimesRequest)
{ }

PingTimesRequest::PingTimesRequest(qint32 requestId, qint32 maxPingTimesCount)
    : Request(NetworkMessageType::PingTimesRequest, requestId)
    , m_maxPingTimesCount(maxPingTimesCount)
{ }

PingTimesRequest PingTimesRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint32 maxPingTimesCount = 0;
    // Both elements are required, while elements after index 1 are not looked at, so a longer list
    // still reads.
    if (!args.getInt32(0, &requestId) || !args.getInt32(1, &maxPingTimesCount)) {
        qCritical() << "Wrong args:" << args.toString();
        return PingTimesRequest();
    }
    return PingTimesRequest(requestId, maxPingTimesCount);
}

ArgList PingTimesRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt32(m_maxPingTimesCount);
    return args;
}

QString PingTimesRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::PingTimesRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_maxPingTimesCount"), QString::number(m_maxPingTimesCount));
    return builder.toString();
}

} // namespace client_server_protocol
