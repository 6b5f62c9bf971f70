/*
 * Passes a single-stream frame on with the id of the user who sent it. The argument list holds the
 * frame in the same byte form as TransmitVideoFrameRequest, but with an Int64 sender in front
 * where the request has an Int32 request id.
 */
#include "video/VideoFrameEvent.h"

#include "impl/SorbelVideoFrameSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::SorbelVideoFrameSerializer;

VideoFrameEvent::VideoFrameEvent()
    : NetworkMessage(NetworkMessageType::VideoFrameEvent, true)
{ }

VideoFrameEvent::VideoFrameEvent(qint64 senderUserId, const SorbelVideoFrame &videoFrame)
    : NetworkMessage(NetworkMessageType::VideoFrameEvent, false)
    , m_senderUserId(senderUserId)
    , m_videoFrame(videoFrame)
{ }

// Sender and frame stand or fall together: if the frame bytes do not parse, the sender id already
// read is discarded and the null event is returned.
VideoFrameEvent VideoFrameEvent::fromArgs(const ArgList &args)
{
    qint64 senderUserId = 0;
    QByteArray frameBytes;
    SorbelVideoFrame videoFrame;
    if (!args.getInt64(0, &senderUserId) || !args.getByteArray(1, &frameBytes)
        || !SorbelVideoFrameSerializer::fromByteArray(frameBytes, &videoFrame)) {
        qCritical() << "Wrong args:" << args.toString();
        return VideoFrameEvent();
    }
    return VideoFrameEvent(senderUserId, videoFrame);
}

ArgList VideoFrameEvent::toArgs() const
{
    ArgList args;
    // Must stay Int64 to match getInt64(0) in fromArgs().
    args.appendInt64(m_senderUserId);
    args.appendByteArray(SorbelVideoFrameSerializer::toByteArray(m_videoFrame));
    return args;
}

QString VideoFrameEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::VideoFrameEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_senderUserId"), QString::number(m_senderUserId));
    builder.add(QStringLiteral("m_videoFrame.toString()"), m_videoFrame.toString());
    return builder.toString();
}

} // namespace client_server_protocol
