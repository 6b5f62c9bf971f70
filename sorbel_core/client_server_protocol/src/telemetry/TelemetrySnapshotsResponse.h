#pragma once

#include "core/Response.h"

namespace client_server_protocol {

// Answers a TelemetrySnapshotsRequest. Arguments: [Int32 request id]: no error element, so the
// response error is always the empty one; the response carries no snapshot.
class TelemetrySnapshotsResponse : public Response
{
public:
    TelemetrySnapshotsResponse();
    explicit TelemetrySnapshotsResponse(qint32 requestId);
    TelemetrySnapshotsResponse(const TelemetrySnapshotsResponse &other) = default;

    static TelemetrySnapshotsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

} // namespace client_server_protocol
