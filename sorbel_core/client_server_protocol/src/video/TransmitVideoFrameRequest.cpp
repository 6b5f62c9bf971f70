/*
 * Carries a single-stream video frame and its request id through an argument list, with
 * SorbelVideoFrameSerializer handling the frame bytes.
 */
#include "video/TransmitVideoFrameRequest.h"

#include "impl/SorbelVideoFrameSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::SorbelVideoFrameSerializer;

TransmitVideoFrameRequest::TransmitVideoFrameRequest()
    : Request(NetworkMessageType::TransmitVideoFrameRequest)
{ }

TransmitVideoFrameRequest::TransmitVideoFrameRequest(qint32 requestId, const SorbelVideoFrame &videoFrame)
    : Request(NetworkMessageType::TransmitVideoFrameRequest, requestId)
    , m_videoFrame(videoFrame)
{ }

// All three steps must succeed before a request is built. The parser comes last in the condition
// because it needs the bytes that getByteArray() has just filled in; on failure the arguments are
// logged and the null request is returned, without the id that may have been read.
TransmitVideoFrameRequest TransmitVideoFrameRequest::fromArgs(const ArgList &args)
{
    qint32 requestId = 0;
    QByteArray frameBytes;
    SorbelVideoFrame videoFrame;
    if (!args.getInt32(0, &requestId) || !args.getByteArray(1, &frameBytes)
        || !SorbelVideoFrameSerializer::fromByteArray(frameBytes, &videoFrame)) {
        qCritical() << "Wrong args:" << args.toString();
        return TransmitVideoFrameRequest();
    }
    return TransmitVideoFrameRequest(requestId, videoFrame);
}

ArgList TransmitVideoFrameRequest::toArgs() const
{
    ArgList args;
    args.appendInt32(requestId());
    args.appendByteArray(SorbelVideoFrameSerializer::toByteArray(m_videoFrame));
    return args;
}

QString TransmitVideoFrameRequest::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TransmitVideoFrameRequest::toString")),
        QString());
    // The null flag is printed first so that a request from a failed read can be told from a real
    // one with id 0.
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("requestId()"), QString::number(requestId()));
    builder.add(QStringLiteral("m_videoFrame.toString()"), m_videoFrame.toString());
    return builder.toString();
}

} // namespace client_server_protocol
