#pragma once

#include "call/CallEndReason.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Ends a call on behalf of the requesting user. Arguments: [Int32 request id, Int64 room id,
// Int64 caller user id, Int8 CallEndReason], read by position; an unknown reason number is
// logged and read as Unknown. Its print form starts with the Request base's own items.
// Answered by EndCallResponse, also on refusal.
class EndCallRequest : public Request
{
public:
    EndCallRequest();
    EndCallRequest(qint32 requestId, qint64 roomId, qint64 callerUserId, CallEndReason callEndReason);
    EndCallRequest(const EndCallRequest &other) = default;

    static EndCallRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 callerUserId() const { return m_callerUserId; }
    CallEndReason callEndReason() const { return m_callEndReason; }

private:
    qint64 m_roomId = 0;
    qint64 m_callerUserId = 0;
    CallEndReason m_callEndReason;
};

// Answers an EndCallRequest. Arguments: [Int32 request id, ByteArray error].
class EndCallResponse : public ResponseWithoutFields<EndCallResponse, NetworkMessageType::EndCallResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
