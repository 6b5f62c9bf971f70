#pragma once

#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Accepts the call that a user placed in a room. Arguments: [Int32 request id, Int64 room
// id, Int64 caller user id], read by position. Its print form starts with the Request
// base's own items. Answered by AcceptCallResponse.
class AcceptCallRequest : public Request
{
public:
    AcceptCallRequest();
    AcceptCallRequest(qint32 requestId, qint64 roomId, qint64 callerUserId);
    AcceptCallRequest(const AcceptCallRequest &other) = default;

    static AcceptCallRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 callerUserId() const { return m_callerUserId; }

private:
    qint64 m_roomId = 0;
    qint64 m_callerUserId = 0;
};

// Answers an AcceptCallRequest. Arguments: [Int32 request id, ByteArray error].
class AcceptCallResponse
    : public ResponseWithoutFields<AcceptCallResponse, NetworkMessageType::AcceptCallResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
