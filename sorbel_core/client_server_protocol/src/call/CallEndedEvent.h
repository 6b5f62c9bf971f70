#pragma once

#include "call/CallEndReason.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Announces the end of a call, or that a callee cannot be rung. Arguments: [Int64 room id,
// Int64 call ender user id, Int8 CallEndReason, Int64 caller user id], read by position:
// unlike EndCallRequest, the reason stands before the caller. An unknown reason number is
// logged and read as Unknown.
class CallEndedEvent : public NetworkMessage
{
public:
    CallEndedEvent();
    CallEndedEvent(qint64 roomId, qint64 callEnderUserId, CallEndReason callEndReason, qint64 callerUserId);
    CallEndedEvent(const CallEndedEvent &other) = default;

    static CallEndedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    // The user the end is attributed to.
    qint64 callEnderUserId() const { return m_callEnderUserId; }
    CallEndReason callEndReason() const { return m_callEndReason; }
    qint64 callerUserId() const { return m_callerUserId; }

private:
    qint64 m_roomId = 0;
    qint64 m_callEnderUserId = 0;
    CallEndReason m_callEndReason;
    qint64 m_callerUserId = 0;
};

} // namespace client_server_protocol
