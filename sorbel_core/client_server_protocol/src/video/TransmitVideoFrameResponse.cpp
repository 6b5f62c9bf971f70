/*
 * Converts an answer that consists of a request id alone; receiving it is the whole message.
 */
#include "video/TransmitVideoFrameResponse.h"

#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

TransmitVideoFrameResponse::TransmitVideoFrameResponse()
    : Response(NetworkMessageType::TransmitVideoFrameResponse)
{ }

TransmitVideoFrameResponse::TransmitVideoFrameResponse(qint32 requestId)
    : Response(NetworkMessageType::TransmitVideoFrameResponse, requestId, ResponseError())
{ }

// Looks at index 0 and nothing else, so a longer list is accepted and its further elements, an
// error included, are ignored.
TransmitVideoFrameResponse TransmitVideoFrameResponse::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    if (!args.getInt32(0, &requestId)) {
        qCritical() << "Wrong args:" << args.toString();
        return TransmitVideoFrameResponse();
    }
    return TransmitVideoFrameResponse(requestId);
}

ArgList TransmitVideoFrameResponse::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    return args;
}

QString TransmitVideoFrameResponse::toString() const
{
    // Nothing is added after the base class text, as this class has no fields of its own, hence
    // the const builder.
    const ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                      "client_server_protocol::TransmitVideoFrameResponse::toString")),
        Response::toString());
    return builder.toString();
}

} // namespace client_server_protocol
