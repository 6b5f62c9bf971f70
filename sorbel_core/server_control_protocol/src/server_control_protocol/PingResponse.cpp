/*
 * Carries the id and timestamp of a ping's answer to and from the argument list. The request id
 * comes first, and createFromByteArray relies on fromArgs to return the null response when an
 * element is missing or of another type.
 */
#include "server_control_protocol/PingResponse.h"

#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace sorbel_server_control_protocol {

PingResponse::PingResponse()
    : Response(NetworkMessageType::PingResponse)
{ }

PingResponse::PingResponse(qint32 requestId, qint64 clientTimestampUtcMillis)
    : Response(NetworkMessageType::PingResponse, requestId)
    , m_clientTimestampUtcMillis(clientTimestampUtcMillis)
{ }

PingResponse PingResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 clientTimestampUtcMillis = 0;
    // The width has to match as well: a timestamp sent as Int32 is refused, not widened to 64
    // bits.
    if (!args.getInt32(0, &requestId) || !args.getInt64(1, &clientTimestampUtcMillis)) {
        qCritical() << "Wrong args:" << args.toString();
        return PingResponse();
    }
    return PingResponse(requestId, clientTimestampUtcMillis);
}

ArgList PingResponse::toArgs() const
{
    // Same positions as fromArgs reads: id at 0, timestamp at 1.
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_clientTimestampUtcMillis);
    return args;
}

QString PingResponse::toString() const
{
    ToStringBuilder builder(type().name(), QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_requestId"), QString::number(requestId()));
    builder.add(QStringLiteral("m_clientTimestampUtcMillis"), QString::number(m_clientTimestampUtcMillis));
    return builder.toString();
}

} // namespace sorbel_server_control_protocol
