#pragma once

#include "SorbelVideoFrame.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// One video frame of a single stream, passed on to a receiver. Arguments: [Int64 sender user
// id, ByteArray frame in the byte form of SorbelVideoFrameSerializer], read by position;
// empty frame bytes are the null frame, bytes that do not parse make the event null. The
// frame leaves as it was parsed from the request. Never compressed.
class VideoFrameEvent : public NetworkMessage
{
public:
    VideoFrameEvent();
    VideoFrameEvent(qint64 senderUserId, const SorbelVideoFrame &videoFrame);
    VideoFrameEvent(const VideoFrameEvent &other) = default;

    static VideoFrameEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 senderUserId() const { return m_senderUserId; }
    const SorbelVideoFrame &videoFrame() const { return m_videoFrame; }

private:
    qint64 m_senderUserId = 0;
    SorbelVideoFrame m_videoFrame;
};

} // namespace client_server_protocol
