/*
 * Wraps a single audio frame of the older form for sending and unwraps it on receipt. The argument
 * list has one element, the bytes from OldSorbelAudioFrameSerializer, so the layout of the frame
 * itself is left to that serializer and this class decides only between a filled command and the
 * null one.
 */
#include "voip/TransmitAudioFrameCommand.h"

#include "impl/OldSorbelAudioFrameSerializer.h"
#include "prime/StringUtil.h"
#include "prime/ToStringBuilder.h"
#include "serialization/ArgList.h"

#include <QDebug>

namespace client_server_protocol {

using client_server_protocol_impl::OldSorbelAudioFrameSerializer;

TransmitAudioFrameCommand::TransmitAudioFrameCommand()
    : NetworkMessage(NetworkMessageType::TransmitAudioFrameCommand, true)
{ }

TransmitAudioFrameCommand::TransmitAudioFrameCommand(const OldSorbelAudioFrame &audioFrame)
    : NetworkMessage(NetworkMessageType::TransmitAudioFrameCommand, false)
    , m_audioFrame(audioFrame)
{ }

TransmitAudioFrameCommand TransmitAudioFrameCommand::fromArgs(const ArgList &args)
{
    QByteArray frameBytes;
    OldSorbelAudioFrame audioFrame;
    // Two different failures end here: no byte array at position 0, or bytes the serializer
    // rejects. The serializer is not called in the first case.
    if (!args.getByteArray(0, &frameBytes)
        || !OldSorbelAudioFrameSerializer::fromByteArray(frameBytes, &audioFrame)) {
        qCritical() << "Wrong args:" << args.toString();
        return TransmitAudioFrameCommand();
    }
    return TransmitAudioFrameCommand(audioFrame);
}

ArgList TransmitAudioFrameCommand::toArgs() const
{
    ArgList args;
    // Must stay the same serializer that fromArgs uses, as the newer frame type has its own
    // serializer and form.
    args.appendByteArray(OldSorbelAudioFrameSerializer::toByteArray(m_audioFrame));
    return args;
}

QString TransmitAudioFrameCommand::toString() const
{
    ToStringBuilder builder(StringUtil::shortClassNameFromFullMethodName(QStringLiteral(
                                "client_server_protocol::TransmitAudioFrameCommand::toString")),
        QString());
    builder.addBool(QStringLiteral("m_isNull"), isNull());
    builder.add(QStringLiteral("m_audioFrame.toString()"), m_audioFrame.toString());
    return builder.toString();
}

} // namespace client_server_protocol
