/*
 * Moves the request to end a call into an argument list and back. Room and caller tell which call
 * is meant, and the reason comes last as its Int8 number. The user who ends the call is not among
 * the arguments. A list that cannot be read gives a default request, whose reason is Unknown as
 * well, so the reason alone does not reveal a failed parse.
 */
#include "call/EndCallRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

EndCallRequest::EndCallRequest()
    : Request(NetworkMessageType::EndCallRequest)
{ }

EndCallRequest::EndCallRequest(
    qint32 requestId, qint64 roomId, qint64 callerUserId, CallEndReason callEndReason)
    : Request(NetworkMessageType::EndCallRequest, requestId)
    , m_roomId(roomId)
    , m_callerUserId(callerUserId)
    , m_callEndReason(callEndReason)
{ }

EndCallRequest EndCallRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 callerUserId = 0;
    qint8 callEndReasonValue = 0;
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getInt64(2, &callerUserId)
        || !args.getInt8(3, &callEndReasonValue)) {
        qCritical() << "Wrong args:" << args.toString();
        return EndCallRequest();
    }
    // [12, 5, 2, 1] becomes request 12 for room 5 and caller 2 with DialingCanceled.
    return EndCallRequest(requestId, roomId, callerUserId, CallEndReason::fromInt(callEndReasonValue));
}

ArgList EndCallRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendInt64(m_callerUserId);
    // Written as the stored number without a check; the comparison with the known reasons takes
    // place in fromArgs.
    args.appendInt8(m_callEndReason.value());
    return args;
}

QString EndCallRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::EndCallRequest::toString")),
        Request::toString());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_callerUserId"), QString::number(m_callerUserId));
    builder.add(QStringLiteral("m_callEndReason.name()"), m_callEndReason.name());
    return builder.toString();
}

} // namespace client_server_protocol
