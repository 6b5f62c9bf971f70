#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for the newest round-trip times of the sessions of the users who share a room with
// the requester. Arguments: [Int32 request id, Int32 most times per session].
class PingTimesRequest : public Request
{
public:
    PingTimesRequest();
    PingTimesRequest(qint32 requestId, qint32 maxPingTimesCount);
    PingTimesRequest(const PingTimesRequest &other) = default;

    static PingTimesRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint32 maxPingTimesCount() const { return m_maxPingTimesCount; }

private:
    qint32 m_maxPingTimesCount = 0;
};

} // namespace client_server_protocol
