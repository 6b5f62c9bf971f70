#pragma once

#include "OldSorbelAudioFrame.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// One intercom audio frame of the older form, relayed by the server in a UDP datagram.
// Arguments: [Int64 sender user id, Int32 audio channel id, ByteArray frame in the binary
// form of OldSorbelAudioFrameSerializer], read by position; empty frame bytes are the null
// frame, bytes that do not parse make the event null. Never compressed.
class AudioFrameEvent : public NetworkMessage
{
public:
    AudioFrameEvent();
    AudioFrameEvent(qint64 senderUserId, qint32 audioChannelId, const OldSorbelAudioFrame &audioFrame);
    AudioFrameEvent(const AudioFrameEvent &other) = default;

    static AudioFrameEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 senderUserId() const { return m_senderUserId; }
    // The channel of the sender's intercom stream.
    qint32 audioChannelId() const { return m_audioChannelId; }
    const OldSorbelAudioFrame &audioFrame() const { return m_audioFrame; }

private:
    qint64 m_senderUserId = 0;
    qint32 m_audioChannelId = 0;
    OldSorbelAudioFrame m_audioFrame;
};

} // namespace client_server_protocol
