/*
 * Moves a scalable video frame with its event id and sender through an argument list. The frame
 * travels as one byte array, which SvcVideoFrameSerializer makes and parses, so its inner layout
 * can change without touching the argument positions here.
 */
#include "video/SvcVideoFrameEvent.h"

#include "impl/SvcVideoFrameSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::SvcVideoFrameSerializer;

SvcVideoFrameEvent::SvcVideoFrameEvent()
    : NetworkMessage(NetworkMessageType::SvcVideoFrameEvent, true)
{ }

SvcVideoFrameEvent::SvcVideoFrameEvent(
    qint64 svcVideoFrameEventId, qint64 senderUserId, const SvcVideoFrame &svcVideoFrame)
    : NetworkMessage(NetworkMessageType::SvcVideoFrameEvent, false)
    , m_svcVideoFrameEventId(svcVideoFrameEventId)
    , m_senderUserId(senderUserId)
    , m_svcVideoFrame(svcVideoFrame)
{ }

// Checks run left to right and stop at the first failure, so the frame is parsed after its bytes
// have been read from index 2. A failure at any step yields the null event, even if both ids were
// read correctly.
SvcVideoFrameEvent SvcVideoFrameEvent::fromArgs(const ArgList &args)
{
    qint64 svcVideoFrameEventId = 0;
    qint64 senderUserId = 0;
    QByteArray frameBytes;
    SvcVideoFrame svcVideoFrame;
    if (!args.getInt64(0, &svcVideoFrameEventId) || !args.getInt64(1, &senderUserId)
        || !args.getByteArray(2, &frameBytes)
        || !SvcVideoFrameSerializer::fromByteArray(frameBytes, &svcVideoFrame)) {
        qCritical() << "Wrong args:" << args.toString();
        return SvcVideoFrameEvent();
    }
    return SvcVideoFrameEvent(svcVideoFrameEventId, senderUserId, svcVideoFrame);
}

ArgList SvcVideoFrameEvent::toArgs() const
{
    ArgList args;
    // Both ids are Int64, so swapping these two appends would still read without error but
    // exchange event id and sender. The order must stay that of fromArgs().
    args.appendInt64(m_svcVideoFrameEventId);
    args.appendInt64(m_senderUserId);
    args.appendByteArray(SvcVideoFrameSerializer::toByteArray(m_svcVideoFrame));
    return args;
}

QString SvcVideoFrameEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::SvcVideoFrameEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_svcVideoFrameEventId"), QString::number(m_svcVideoFrameEventId));
    builder.add(QStringLiteral("m_senderUserId"), QString::number(m_senderUserId));
    builder.add(QStringLiteral("m_svcVideoFrame.toString()"), m_svcVideoFrame.toString());
    return builder.toString();
}

} // namespace client_server_protocol
