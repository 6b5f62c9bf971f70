#pragma once

#include "SorbelAudioFrame.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// One audio frame relayed by the server in a UDP datagram. Arguments: [Int64 sender user id,
// Int32 ssrc (the channel of the sender's audio stream), ByteArray frame in the
// argument-list form of SorbelAudioFrameSerializer], read by position; empty frame bytes
// are the null frame, bytes that do not parse make the event null. Never compressed.
class OpusFrameEvent : public NetworkMessage
{
public:
    OpusFrameEvent();
    OpusFrameEvent(qint64 senderUserId, qint32 ssrc, const SorbelAudioFrame &audioFrame);
    OpusFrameEvent(const OpusFrameEvent &other) = default;

    static OpusFrameEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 senderUserId() const { return m_senderUserId; }
    qint32 ssrc() const { return m_ssrc; }
    const SorbelAudioFrame &audioFrame() const { return m_audioFrame; }

private:
    qint64 m_senderUserId = 0;
    qint32 m_ssrc = 0;
    SorbelAudioFrame m_audioFrame;
};

} // namespace client_server_protocol
