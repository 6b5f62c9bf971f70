/*
 * Carries a room id and an audio frame between the fields of a command and its argument list.
 * toArgs writes the room before the serialized frame, fromArgs reads them back in that order, and
 * a list that fails at either step is logged and becomes the null command.
 */
#include "voip/TransmitOpusFrameCommand.h"

#include "impl/SorbelAudioFrameSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::SorbelAudioFrameSerializer;

TransmitOpusFrameCommand::TransmitOpusFrameCommand()
    : NetworkMessage(NetworkMessageType::TransmitOpusFrameCommand, true)
{ }

TransmitOpusFrameCommand::TransmitOpusFrameCommand(qint64 roomId, const SorbelAudioFrame &audioFrame)
    : NetworkMessage(NetworkMessageType::TransmitOpusFrameCommand, false)
    , m_roomId(roomId)
    , m_audioFrame(audioFrame)
{ }

TransmitOpusFrameCommand TransmitOpusFrameCommand::fromArgs(const ArgList &args)
{
    // This 0 never reaches a command: roomId is used only after getInt64 succeeded, and a refused
    // list returns the default command, whose room is -1.
    qint64 roomId = 0;
    QByteArray frameBytes;
    SorbelAudioFrame audioFrame;
    // The room is read first, so a list without a valid Int64 at position 0 is refused before the
    // frame bytes are parsed.
    if (!args.getInt64(0, &roomId) || !args.getByteArray(1, &frameBytes)
        || !SorbelAudioFrameSerializer::fromByteArray(frameBytes, &audioFrame)) {
        qCritical() << "Wrong args:" << args.toString();
        return TransmitOpusFrameCommand();
    }
    return TransmitOpusFrameCommand(roomId, audioFrame);
}

ArgList TransmitOpusFrameCommand::toArgs() const
{
    ArgList args;
    // The position of each element is its only label on the wire; swapping these appends would
    // make fromArgs refuse the list.
    args.appendInt64(m_roomId);
    args.appendByteArray(SorbelAudioFrameSerializer::toByteArray(m_audioFrame));
    return args;
}

QString TransmitOpusFrameCommand::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(
                                QStringLiteral("client_server_protocol::TransmitOpusFrameCommand::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_roomId"), QString::number(m_roomId));
    builder.add(QStringLiteral("m_audioFrame.toString()"), m_audioFrame.toString());
    return builder.toString();
}

} // namespace client_server_protocol
