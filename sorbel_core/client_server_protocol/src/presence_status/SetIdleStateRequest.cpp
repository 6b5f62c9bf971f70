/*
 * Converts a report of the idle flag to and from two arguments, the request id and a Bool. toArgs
 * and fromArgs must agree on these positions, as elements are found by index alone. Unreadable
 * arguments are logged and give the default-constructed request.
 */
#include "presence_status/SetIdleStateRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SetIdleStateRequest::SetIdleStateRequest()
    : Request(NetworkMessageType::SetIdleStateRequest)
{ }

SetIdleStateRequest::SetIdleStateRequest(qint32 requestId, bool isIdleState)
    : Request(NetworkMessageType::SetIdleStateRequest, requestId)
    , m_isIdleState(isIdleState)
{ }

SetIdleStateRequest SetIdleStateRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    bool isIdleState = false;
    // Both elements are required. The false set above is only a starting value: a list without the
    // flag is rejected, not read as "not idle".
    if (!args.getInt32(0, &requestId) || !args.getBool(1, &isIdleState)) {
        qCritical() << "Wrong args:" << args.toString();
        return SetIdleStateRequest();
    }
    return SetIdleStateRequest(requestId, isIdleState);
}

ArgList SetIdleStateRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendBool(m_isIdleState);
    return args;
}

QString SetIdleStateRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SetIdleStateRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.addBool(QStringLiteral("m_isIdleState"), m_isIdleState);
    return builder.toString();
}

} // namespace client_server_protocol
