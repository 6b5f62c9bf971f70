#pragma once

#include "TelemetrySnapshot.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Carries one telemetry snapshot of the server. Arguments: [ByteArray snapshot]; bytes that the
// snapshot cannot read give a zero count, and the event stays valid.
class TelemetrySnapshotEvent : public NetworkMessage
{
public:
    TelemetrySnapshotEvent();
    explicit TelemetrySnapshotEvent(const TelemetrySnapshot &telemetrySnapshot);
    TelemetrySnapshotEvent(const TelemetrySnapshotEvent &other) = default;

    static TelemetrySnapshotEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const TelemetrySnapshot &telemetrySnapshot() const { return m_telemetrySnapshot; }

private:
    TelemetrySnapshot m_telemetrySnapshot;
};

} // namespace client_server_protocol
