/*
 * Carries one audio frame with its sender and audio channel id through a three-element argument
 * list, read by position. The frame is nested as a byte array whose form belongs to
 * OldSorbelAudioFrameSerializer.
 */
#include "voip/AudioFrameEvent.h"

#include "impl/OldSorbelAudioFrameSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::OldSorbelAudioFrameSerializer;

AudioFrameEvent::AudioFrameEvent()
    : NetworkMessage(NetworkMessageType::AudioFrameEvent, true)
{ }

AudioFrameEvent::AudioFrameEvent(
    qint64 senderUserId, qint32 audioChannelId, const OldSorbelAudioFrame &audioFrame)
    : NetworkMessage(NetworkMessageType::AudioFrameEvent, false)
    , m_senderUserId(senderUserId)
    , m_audioChannelId(audioChannelId)
    , m_audioFrame(audioFrame)
{ }

// The four checks short-circuit, so the serializer sees the bytes from index 2 after the ids have
// been read. Any failure logs the arguments and drops the whole event, giving the null one. The
// ids are not range-checked, so a channel id of 0 or below is kept as it came.
AudioFrameEvent AudioFrameEvent::fromArgs(const ArgList &args)
{
    qint64 senderUserId = 0;
    qint32 audioChannelId = 0;
    QByteArray frameBytes;
    OldSorbelAudioFrame audioFrame;
    if (!args.getInt64(0, &senderUserId) || !args.getInt32(1, &audioChannelId)
        || !args.getByteArray(2, &frameBytes)
        || !OldSorbelAudioFrameSerializer::fromByteArray(frameBytes, &audioFrame)) {
        qCritical() << "Wrong args:" << args.toString();
        return AudioFrameEvent();
    }
    return AudioFrameEvent(senderUserId, audioChannelId, audioFrame);
}

ArgList AudioFrameEvent::toArgs() const
{
    ArgList args;
    args.appendInt64(m_senderUserId);
    // The channel id is Int32 while the sender id is Int64; widths and order must match the
    // getters in fromArgs().
    args.appendInt32(m_audioChannelId);
    args.appendByteArray(OldSorbelAudioFrameSerializer::toByteArray(m_audioFrame));
    return args;
}

QString AudioFrameEvent::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::AudioFrameEvent::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_senderUserId"), QString::number(m_senderUserId));
    builder.add(QStringLiteral("m_audioChannelId"), QString::number(m_audioChannelId));
    builder.add(QStringLiteral("m_audioFrame.toString()"), m_audioFrame.toString());
    return builder.toString();
}

} // namespace client_server_protocol
