#pragma once

#include "core/Request.h"

namespace client_server_protocol {

// Asks for recent telemetry snapshots. Arguments: [Int32 request id, Int32 the largest number
// of snapshots wanted]. Answered by TelemetrySnapshotsResponse.
class TelemetrySnapshotsRequest : public Request
{
public:
    TelemetrySnapshotsRequest();
    TelemetrySnapshotsRequest(qint32 requestId, qint32 maxSnapshotsCount);
    TelemetrySnapshotsRequest(const TelemetrySnapshotsRequest &other) = default;
    // With a fresh request id.
    explicit TelemetrySnapshotsRequest(qint32 maxSnapshotsCount);

    static TelemetrySnapshotsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint32 maxSnapshotsCount() const { return m_maxSnapshotsCount; }

private:
    qint32 m_maxSnapshotsCount = 0;
};

} // namespace client_server_protocol
