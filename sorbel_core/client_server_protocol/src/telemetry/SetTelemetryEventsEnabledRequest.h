#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Switches the stream of telemetry snapshot events on or off. Arguments: [Int32 request id,
// Bool on]. Its print form carries no request id.
class SetTelemetryEventsEnabledRequest : public Request
{
public:
    SetTelemetryEventsEnabledRequest();
    SetTelemetryEventsEnabledRequest(qint32 requestId, bool isTelemetryEventsEnabled);
    SetTelemetryEventsEnabledRequest(const SetTelemetryEventsEnabledRequest &other) = default;
    // With a fresh request id.
    explicit SetTelemetryEventsEnabledRequest(bool isTelemetryEventsEnabled);

    static SetTelemetryEventsEnabledRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    bool isTelemetryEventsEnabled() const { return m_isTelemetryEventsEnabled; }

private:
    bool m_isTelemetryEventsEnabled = false;
};

// Answers a SetTelemetryEventsEnabledRequest. Arguments: [Int32 request id, ByteArray error].
class SetTelemetryEventsEnabledResponse : public ResponseWithoutFields<SetTelemetryEventsEnabledResponse,
                                              NetworkMessageType::SetTelemetryEventsEnabledResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
