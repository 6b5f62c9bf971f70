/*
 * Carries a ping probe to and from an argument list whose last element is optional when read.
 * fromArgs accepts both the two-element and the three-element form, and toArgs writes the longer
 * one.
 */
#include "diagnostics/TcpPingRequest.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

TcpPingRequest::TcpPingRequest()
    : Request(NetworkMessageType::TcpPingRequest)
{ }

// The round trip is a qint16, so it can hold at most 32767 ms, a little under 33 seconds. A caller
// that measures in a wider type has to limit the value before passing it.
TcpPingRequest::TcpPingRequest(
    qint32 requestId, qint64 clientTimestampUtcInMillis, qint16 previousRoundTripTimeInMillis)
    : Request(NetworkMessageType::TcpPingRequest, requestId)
    , m_clientTimestampUtcInMillis(clientTimestampUtcInMillis)
    , m_previousRoundTripTimeInMillis(previousRoundTripTimeInMillis)
{ }

TcpPingRequest TcpPingRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 clientTimestampUtcInMillis = 0;
    qint16 previousRoundTripTimeInMillis = 0;
    bool ok = args.getInt32(0, &requestId) && args.getInt64(1, &clientTimestampUtcInMillis);
    // Older clients do not report their previous round trip.
    if (ok && args.size() > 2) {
        // Optional means absent, not malformed: a list of 2 elements gives 0, but a third element
        // of another type makes the whole request null.
        ok = args.getInt16(2, &previousRoundTripTimeInMillis);
    }
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return TcpPingRequest();
    }
    return TcpPingRequest(requestId, clientTimestampUtcInMillis, previousRoundTripTimeInMillis);
}

ArgList TcpPingRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_clientTimestampUtcInMillis);
    // Sent even when 0, so a receiver cannot tell a round trip that was never reported from one of
    // 0 ms.
    args.appendInt16(m_previousRoundTripTimeInMillis);
    return args;
}

QString TcpPingRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TcpPingRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(
        QStringLiteral("m_clientTimestampUtcInMillis"), QString::number(m_clientTimestampUtcInMillis));
    builder.add(
        QStringLiteral("m_previousRoundTripTimeInMillis"), QString::number(m_previousRoundTripTimeInMillis));
    return builder.toString();
}

} // namespace client_server_protocol
