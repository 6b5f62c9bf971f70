/*
 * Moves one scalable frame and its request id between a request object and an argument list,
 * leaving the frame's byte form to SvcVideoFrameSerializer.
 */
#include "video/TransmitSvcVideoFrameRequest.h"

#include "impl/SvcVideoFrameSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::SvcVideoFrameSerializer;

TransmitSvcVideoFrameRequest::TransmitSvcVideoFrameRequest()
    : Request(NetworkMessageType::TransmitSvcVideoFrameRequest)
{ }

TransmitSvcVideoFrameRequest::TransmitSvcVideoFrameRequest(
    qint32 requestId, const SvcVideoFrame &svcVideoFrame)
    : Request(NetworkMessageType::TransmitSvcVideoFrameRequest, requestId)
    , m_svcVideoFrame(svcVideoFrame)
{ }

// The id is returned just when the frame parses too: with a readable id 7 but broken frame bytes,
// the result is the default-constructed request and 7 survives only in the logged arguments. A
// caller therefore cannot address an answer from the returned object.
TransmitSvcVideoFrameRequest TransmitSvcVideoFrameRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray frameBytes;
    SvcVideoFrame svcVideoFrame;
    if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &frameBytes)
        || !SvcVideoFrameSerializer::fromByteArray(frameBytes, &svcVideoFrame)) {
        qCritical() << "Wrong args:" << args.toString();
        return TransmitSvcVideoFrameRequest();
    }
    return TransmitSvcVideoFrameRequest(requestId, svcVideoFrame);
}

ArgList TransmitSvcVideoFrameRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    // The frame is serialized anew on each call, since the object keeps the parsed frame and not
    // the bytes it came from.
    args.appendByteArray(SvcVideoFrameSerializer::toByteArray(m_svcVideoFrame));
    return args;
}

QString TransmitSvcVideoFrameRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TransmitSvcVideoFrameRequest::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_svcVideoFrame.toString()"), m_svcVideoFrame.toString());
    return builder.toString();
}

} // namespace client_server_protocol
