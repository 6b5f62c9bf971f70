#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Gives the server a new random server id, which clients learn at their next handshake.
// Arguments: [Int32 request id]. Its print form has no null item.
class ResetServerIdRequest : public Request
{
public:
    ResetServerIdRequest();
    ResetServerIdRequest(qint32 requestId);
    ResetServerIdRequest(const ResetServerIdRequest &other) = default;
    // With a fresh request id.
    static ResetServerIdRequest withNextRequestId();

    static ResetServerIdRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;
};

// Answers a ResetServerIdRequest. Arguments: [Int32 request id, ByteArray error].
class ResetServerIdResponse
    : public ResponseWithoutFields<ResetServerIdResponse, NetworkMessageType::ResetServerIdResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
