#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers a TransmitVideoFrameRequest, in the short response form (no error element):
// [Int32 request id].
class TransmitVideoFrameResponse : public Response
{
public:
    TransmitVideoFrameResponse();
    explicit TransmitVideoFrameResponse(qint32 requestId);
    TransmitVideoFrameResponse(const TransmitVideoFrameResponse &other) = default;

    static TransmitVideoFrameResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
