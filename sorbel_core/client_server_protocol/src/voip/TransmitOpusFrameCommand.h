#pragma once

#include "SorbelAudioFrame.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// One audio frame for the members of a room, sent by a client in a UDP datagram.
// Arguments: [Int64 room id (-1: the rooms the sender's intercom streams audio to),
// ByteArray frame in the argument-list form of SorbelAudioFrameSerializer], read by
// position; empty frame bytes are the null frame, bytes that do not parse make the command
// null. The null command holds room -1 and the null frame. Never compressed.
class TransmitOpusFrameCommand : public NetworkMessage
{
public:
    TransmitOpusFrameCommand();
    TransmitOpusFrameCommand(qint64 roomId, const SorbelAudioFrame &audioFrame);
    TransmitOpusFrameCommand(const TransmitOpusFrameCommand &other) = default;

    static TransmitOpusFrameCommand fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const SorbelAudioFrame &audioFrame() const { return m_audioFrame; }

private:
    qint64 m_roomId = -1;
    SorbelAudioFrame m_audioFrame;
};

} // namespace client_server_protocol
