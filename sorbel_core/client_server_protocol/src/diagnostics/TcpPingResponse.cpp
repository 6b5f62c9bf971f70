/*
 * Carries a ping answer with two clock values to and from an argument list. The server's clock is
 * optional when read and is written every time, so answers of both lengths decode into the same
 * type. An unreadable list is logged and becomes the null response.
 */
#include "diagnostics/TcpPingResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

TcpPingResponse::TcpPingResponse()
    : Response(NetworkMessageType::TcpPingResponse)
{ }

TcpPingResponse::TcpPingResponse(qint32 requestId, const ResponseError &error)
    : Response(NetworkMessageType::TcpPingResponse, requestId, error)
{ }

// Success form, also used by fromArgs. Both timestamps are qint64, so swapping them would compile
// unnoticed; the client's comes first, as in the list.
TcpPingResponse::TcpPingResponse(
    qint32 requestId, qint64 clientTimestampUtcInMillis, qint64 serverTimestampUtcInMillis)
    : Response(NetworkMessageType::TcpPingResponse, requestId, ResponseError())
    , m_clientTimestampUtcInMillis(clientTimestampUtcInMillis)
    , m_serverTimestampUtcInMillis(serverTimestampUtcInMillis)
{ }

TcpPingResponse TcpPingResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    qint64 clientTimestampUtcInMillis = 0;
    qint64 serverTimestampUtcInMillis = 0;
    bool ok = args.getInt32(0, &requestId) && args.getInt64(1, &clientTimestampUtcInMillis);
    // Older servers answer without their own clock.
    if (ok && args.size() >= 3) {
        // With 2 elements the server time stays 0; with 3 or more, index 2 must be an Int64 or the
        // answer is rejected as a whole.
        ok = args.getInt64(2, &serverTimestampUtcInMillis);
    }
    if (!ok) {
        qCritical() << "Wrong args:" << args.toString();
        return TcpPingResponse();
    }
    return TcpPingResponse(requestId, clientTimestampUtcInMillis, serverTimestampUtcInMillis);
}

ArgList TcpPingResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_clientTimestampUtcInMillis);
    // A server time of 0 may stand for an answer that came without one, so check for 0 before
    // computing with it.
    args.appendInt64(m_serverTimestampUtcInMillis);
    return args;
}

QString TcpPingResponse::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TcpPingResponse::toString")),
        Response::toString());
    builder.add(
        QStringLiteral("m_clientTimestampUtcInMillis"), QString::number(m_clientTimestampUtcInMillis));
    builder.add(
        QStringLiteral("m_serverTimestampUtcInMillis"), QString::number(m_serverTimestampUtcInMillis));
    return builder.toString();
}

} // namespace client_server_protocol
