#pragma once

#include "PresenceStatus.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sets the presence status the user chose. Arguments: [Int32 request id, Int8
// PresenceStatus]; a number outside the enumeration is logged and read as Undefined.
class SetPresenceStatusRequest : public Request
{
public:
    SetPresenceStatusRequest();
    SetPresenceStatusRequest(qint32 requestId, PresenceStatus presenceStatus);
    SetPresenceStatusRequest(const SetPresenceStatusRequest &other) = default;

    static SetPresenceStatusRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    PresenceStatus presenceStatus() const { return m_presenceStatus; }

private:
    PresenceStatus m_presenceStatus = PresenceStatus::Undefined;
};

// Answers a SetPresenceStatusRequest. Arguments: [Int32 request id, ByteArray error].
class SetPresenceStatusResponse
    : public ResponseWithoutFields<SetPresenceStatusResponse, NetworkMessageType::SetPresenceStatusResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
