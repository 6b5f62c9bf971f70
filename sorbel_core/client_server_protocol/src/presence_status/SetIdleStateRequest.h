#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Reports whether the client's device is idle (true) or its user active again (false).
// Arguments: [Int32 request id, Bool idle].
class SetIdleStateRequest : public Request
{
public:
    SetIdleStateRequest();
    SetIdleStateRequest(qint32 requestId, bool isIdleState);
    SetIdleStateRequest(const SetIdleStateRequest &other) = default;

    static SetIdleStateRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    bool isIdleState() const { return m_isIdleState; }

private:
    bool m_isIdleState = false;
};

// Answers a SetIdleStateRequest. Arguments: [Int32 request id, ByteArray error].
class SetIdleStateResponse
    : public ResponseWithoutFields<SetIdleStateResponse, NetworkMessageType::SetIdleStateResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
