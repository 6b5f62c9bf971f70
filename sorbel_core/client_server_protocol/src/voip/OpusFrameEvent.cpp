/*
 * Turns a relayed audio frame message into a positional argument list and back. toArgs nests the
 * whole frame as one byte array made by the frame serializer; fromArgs undoes this step by step
 * and gives up on the first part that does not fit, logging the list and returning the null event.
 * toString shows the null flag beside the fields.
 */
#include "voip/OpusFrameEvent.h"

#include "impl/SorbelAudioFrameSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::SorbelAudioFrameSerializer;

OpusFrameEvent::OpusFrameEvent()
    : NetworkMessage(NetworkMessageType::OpusFrameEvent, true)
{ }

OpusFrameEvent::OpusFrameEvent(qint64 senderUserId, qint32 ssrc, const SorbelAudioFrame &audioFrame)
    : NetworkMessage(NetworkMessageType::OpusFrameEvent, false)
    , m_senderUserId(senderUserId)
    , m_ssrc(ssrc)
    , m_audioFrame(audioFrame)
{ }

OpusFrameEvent OpusFrameEvent::fromArgs(const ArgList &args)
{
    qint64 senderUserId = 0;
    qint32 ssrc = 0;
    QByteArray frameBytes;
    SorbelAudioFrame audioFrame;
    // The || chain stops at the first failure, so the frame parser runs only on bytes that were
    // really read.
    if (!args.getInt64(0, &senderUserId) || !args.getInt32(1, &ssrc) || !args.getByteArray(2, &frameBytes)
        || !SorbelAudioFrameSerializer::fromByteArray(frameBytes, &audioFrame)) {
        qCritical() << "Wrong args:" << args.toString();
        return OpusFrameEvent();
    }
    return OpusFrameEvent(senderUserId, ssrc, audioFrame);
}

ArgList OpusFrameEvent::toArgs() const
{
    // The append order is the wire order: fromArgs reads the sender at 0, the ssrc at 1 and the
    // frame at 2, so both must change together.
    ArgList args;
    args.appendInt64(m_senderUserId);
    args.appendInt32(m_ssrc);
    args.appendByteArray(SorbelAudioFrameSerializer::toByteArray(m_audioFrame));
    return args;
}

QString OpusFrameEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::OpusFrameEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_senderUserId"), QString::number(m_senderUserId));
    builder.add(QStringLiteral("m_ssrc"), QString::number(m_ssrc));
    builder.add(QStringLiteral("m_audioFrame.toString()"), m_audioFrame.toString());
    return builder.toString();
}

} // namespace client_server_protocol
