/*
 * Packs the acceptance of a call into an argument list and unpacks it again. The request id leads
 * in both directions, then come the room and the caller; the accepting user is not among the
 * arguments. fromArgs returns either a fully read request or a default one.
 */
#include "call/AcceptCallRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

AcceptCallRequest::AcceptCallRequest()
    : Request(NetworkMessageType::AcceptCallRequest)
{ }

AcceptCallRequest::AcceptCallRequest(qint32 requestId, qint64 roomId, qint64 callerUserId)
    : Request(NetworkMessageType::AcceptCallRequest, requestId)
    , m_roomId(roomId)
    , m_callerUserId(callerUserId)
{ }

AcceptCallRequest AcceptCallRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 roomId = 0;
    qint64 callerUserId = 0;
    // Indexes 1 and 2 are both Int64, so exchanging room and caller on one side only would still
    // parse and name a different call. Keep them in step with toArgs.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &roomId) || !args.getInt64(2, &callerUserId)) {
        qCritical() << "Wrong args:" << args.toString();
        return AcceptCallRequest();
    }
    return AcceptCallRequest(requestId, roomId, callerUserId);
}

ArgList AcceptCallRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_roomId);
    args.appendInt64(m_callerUserId);
    return args;
}

QString AcceptCallRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AcceptCallRequest::toString")),
        Request::toString());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_callerUserId"), QString::number(m_callerUserId));
    return builder.toString();
}

} // namespace client_server_protocol
