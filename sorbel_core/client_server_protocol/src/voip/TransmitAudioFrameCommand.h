#pragma once

#include "OldSorbelAudioFrame.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// One intercom audio frame of the older form, sent by a client in a UDP datagram.
// Arguments: [ByteArray frame in the binary form of OldSorbelAudioFrameSerializer]; empty
// bytes are the null frame, bytes that do not parse make the command null. Never compressed.
class TransmitAudioFrameCommand : public NetworkMessage
{
public:
    TransmitAudioFrameCommand();
    explicit TransmitAudioFrameCommand(const OldSorbelAudioFrame &audioFrame);
    TransmitAudioFrameCommand(const TransmitAudioFrameCommand &other) = default;

    static TransmitAudioFrameCommand fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const OldSorbelAudioFrame &audioFrame() const { return m_audioFrame; }

private:
    OldSorbelAudioFrame m_audioFrame;
};

} // namespace client_server_protocol
