#pragma once

#include "SorbelVideoFrame.h"
#include "core/Request.h"

namespace client_server_protocol {

// One video frame of a single stream, for the receivers of the sender's intercom video.
// Arguments: [Int32 request id, ByteArray frame in the byte form of
// SorbelVideoFrameSerializer], read by position; empty frame bytes are the null frame,
// bytes that do not parse make the request null. Answered by TransmitVideoFrameResponse.
// Never compressed.
class TransmitVideoFrameRequest : public Request
{
public:
    TransmitVideoFrameRequest();
    TransmitVideoFrameRequest(qint32 requestId, const SorbelVideoFrame &videoFrame);
    TransmitVideoFrameRequest(const TransmitVideoFrameRequest &other) = default;

    static TransmitVideoFrameRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const SorbelVideoFrame &videoFrame() const { return m_videoFrame; }

private:
    SorbelVideoFrame m_videoFrame;
};

} // namespace client_server_protocol
