/*
 * Carries a ping's request id, timestamp and process id to and from the positional argument list.
 * fromArgs and toArgs must agree on order and integer width, and a list that does not fit becomes
 * the null request, which createFromByteArray turns into a null pointer.
 */
#include "server_control_protocol/PingRequest.h"

#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace sorbel_server_control_protocol {

PingRequest::PingRequest()
    : Request(NetworkMessageType::PingRequest)
{ }

PingRequest::PingRequest(qint32 requestId, qint64 clientTimestampUtcMillis, qint64 processId)
    : Request(NetworkMessageType::PingRequest, requestId)
    , m_clientTimestampUtcMillis(clientTimestampUtcMillis)
    , m_processId(processId)
{ }

PingRequest PingRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 clientTimestampUtcMillis = 0;
    qint64 processId = 0;
    // Reads stop at the first element that fails, and the partly filled locals are then dropped in
    // favour of the null request.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &clientTimestampUtcMillis)
        || !args.getInt64(2, &processId)) {
        qCritical() << "Wrong args:" << args.toString();
        return PingRequest();
    }
    return PingRequest(requestId, clientTimestampUtcMillis, processId);
}

ArgList PingRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_clientTimestampUtcMillis);
    args.appendInt64(m_processId);
    return args;
}

QString PingRequest::toString() const
{
    ToStringBuilder builder(type().name(), QString());
    // The flag shows only when set: a null request prints as PingRequest[Null].
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_requestId"), QString::number(requestId()));
    builder.add(QStringLiteral("m_clientTimestampUtcMillis"), QString::number(m_clientTimestampUtcMillis));
    return builder.toString();
}

} // namespace sorbel_server_control_protocol
