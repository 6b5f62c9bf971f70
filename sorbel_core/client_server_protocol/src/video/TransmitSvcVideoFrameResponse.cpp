/*
 * Converts the frame answer, a request id and a server timestamp, to and from its argument list.
 * Reading goes through a sequential ArgReader instead of the indexed getters, so the order of the
 * read calls itself defines the layout.
 */
#include "video/TransmitSvcVideoFrameResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"
#include "serialization/ArgReader.h"

#include <QDebug>

namespace client_server_protocol {

TransmitSvcVideoFrameResponse::TransmitSvcVideoFrameResponse()
    : Response(NetworkMessageType::TransmitSvcVideoFrameResponse)
{ }

// Passes an empty ResponseError because this answer has no way to carry a failure: toArgs() writes
// no error element.
TransmitSvcVideoFrameResponse::TransmitSvcVideoFrameResponse(
    qint32 requestId, qint64 serverUtcTimestampInMillis)
    : Response(NetworkMessageType::TransmitSvcVideoFrameResponse, requestId, ResponseError())
    , m_serverUtcTimestampInMillis(serverUtcTimestampInMillis)
{ }

TransmitSvcVideoFrameResponse TransmitSvcVideoFrameResponse::fromArgs(const ArgList &args)
{
    ArgReader reader(args);
    const qint32 requestId = reader.readInt32();
    const qint64 serverUtcTimestampInMillis = reader.readInt64();
    // One check after both reads covers either of them failing, so the two values must not be used
    // before it.
    if (reader.hasError()) {
        qCritical() << "Wrong args:" << args.toString();
        return TransmitSvcVideoFrameResponse();
    }
    return TransmitSvcVideoFrameResponse(requestId, serverUtcTimestampInMillis);
}

ArgList TransmitSvcVideoFrameResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendInt64(m_serverUtcTimestampInMillis);
    return args;
}

QString TransmitSvcVideoFrameResponse::toString() const
{
    // The base class text is handed to the builder, and the timestamp is added as this class's own
    // field.
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TransmitSvcVideoFrameResponse::toString")),
        Response::toString());
    builder.add(
        QStringLiteral("m_serverUtcTimestampInMillis"), QString::number(m_serverUtcTimestampInMillis));
    return builder.toString();
}

} // namespace client_server_protocol
