#pragma once

#include "SvcVideoFrame.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// One scalable video frame for one receiver, holding only the layers chosen for it; the
// receiver confirms it with SvcVideoFrameEventConfirmationCommand. Arguments: [Int64 event
// id, Int64 sender user id, ByteArray frame in the byte form of SvcVideoFrameSerializer],
// read by position; empty frame bytes are the null frame, bytes that do not parse make the
// event null. Never compressed.
class SvcVideoFrameEvent : public NetworkMessage
{
public:
    SvcVideoFrameEvent();
    SvcVideoFrameEvent(qint64 svcVideoFrameEventId, qint64 senderUserId, const SvcVideoFrame &svcVideoFrame);
    SvcVideoFrameEvent(const SvcVideoFrameEvent &other) = default;

    static SvcVideoFrameEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    // Numbered by the receiving session.
    qint64 svcVideoFrameEventId() const { return m_svcVideoFrameEventId; }
    qint64 senderUserId() const { return m_senderUserId; }
    const SvcVideoFrame &svcVideoFrame() const { return m_svcVideoFrame; }

private:
    qint64 m_svcVideoFrameEventId = 0;
    qint64 m_senderUserId = 0;
    SvcVideoFrame m_svcVideoFrame;
};

} // namespace client_server_protocol
