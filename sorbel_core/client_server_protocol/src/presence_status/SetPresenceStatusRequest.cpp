/*
 * Converts a request to set a presence status to and from two arguments, the request id and the
 * status as an 8-bit number. Between the two forms the status passes through intValue() on writing
 * and PresenceStatus::fromInt on reading. Unreadable arguments are logged and give the
 * default-constructed request, whose status is Undefined.
 */
#include "presence_status/SetPresenceStatusRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

SetPresenceStatusRequest::SetPresenceStatusRequest()
    : Request(NetworkMessageType::SetPresenceStatusRequest)
{ }

SetPresenceStatusRequest::SetPresenceStatusRequest(qint32 requestId, PresenceStatus presenceStatus)
    : Request(NetworkMessageType::SetPresenceStatusRequest, requestId)
    , m_presenceStatus(presenceStatus)
{ }

SetPresenceStatusRequest SetPresenceStatusRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint8 presenceStatusValue = 0;
    if (!args.getInt32(0, &requestId) || !args.getInt8(1, &presenceStatusValue)) {
        qCritical() << "Wrong args:" << args.toString();
        return SetPresenceStatusRequest();
    }
    return SetPresenceStatusRequest(requestId, PresenceStatus::fromInt(presenceStatusValue));
}

ArgList SetPresenceStatusRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The cast matches getInt8 in fromArgs, so status numbers have to stay within -128 to 127;
    // 200, for example, would come back as -56.
    args.appendInt8(qint8(m_presenceStatus.intValue()));
    return args;
}

QString SetPresenceStatusRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SetPresenceStatusRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_presenceStatus.name()"), m_presenceStatus.name());
    return builder.toString();
}

} // namespace client_server_protocol
