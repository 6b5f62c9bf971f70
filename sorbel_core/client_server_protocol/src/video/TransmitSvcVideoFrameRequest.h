#pragma once

#include "SvcVideoFrame.h"
#include "core/Request.h"

namespace client_server_protocol {

// One scalable video frame from a camera, for the receivers of the sender's intercom video.
// Arguments: [Int32 request id, ByteArray frame in the byte form of
// SvcVideoFrameSerializer], read by position; empty frame bytes are the null frame, bytes
// that do not parse (a layer count that the layers do not fill included) make the request
// null. Answered by TransmitSvcVideoFrameResponse. Never compressed.
class TransmitSvcVideoFrameRequest : public Request
{
public:
    TransmitSvcVideoFrameRequest();
    TransmitSvcVideoFrameRequest(qint32 requestId, const SvcVideoFrame &svcVideoFrame);
    TransmitSvcVideoFrameRequest(const TransmitSvcVideoFrameRequest &other) = default;

    static TransmitSvcVideoFrameRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const SvcVideoFrame &svcVideoFrame() const { return m_svcVideoFrame; }

private:
    SvcVideoFrame m_svcVideoFrame;
};

} // namespace client_server_protocol
