#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers a TransmitSvcVideoFrameRequest at once with the server's clock, in the short
// response form (no error element): [Int32 request id, Int64 server UTC milliseconds], read
// in sequence.
class TransmitSvcVideoFrameResponse : public Response
{
public:
    TransmitSvcVideoFrameResponse();
    TransmitSvcVideoFrameResponse(qint32 requestId, qint64 serverUtcTimestampInMillis);
    TransmitSvcVideoFrameResponse(const TransmitSvcVideoFrameResponse &other) = default;

    static TransmitSvcVideoFrameResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 serverUtcTimestampInMillis() const { return m_serverUtcTimestampInMillis; }

private:
    qint64 m_serverUtcTimestampInMillis = 0;
};

} // namespace client_server_protocol
