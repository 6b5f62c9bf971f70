#pragma once

#include "PingTimes.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a PingTimesRequest with the newest round-trip times of each session, by user id,
// in the short response form (no error element): [Int32 request id, then pairs of Int64 user
// id and Int16List times (ms, oldest first), by ascending user id]. Only the request id is
// checked: a missing or mistyped half of a pair reads as user 0 or as no times.
class PingTimesResponse : public Response
{
public:
    PingTimesResponse();
    PingTimesResponse(qint32 requestId, const PingTimes &pingTimes);
    PingTimesResponse(const PingTimesResponse &other) = default;

    static PingTimesResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const PingTimes &pingTimes() const { return m_pingTimes; }

private:
    PingTimes m_pingTimes;
};

} // namespace client_server_protocol
