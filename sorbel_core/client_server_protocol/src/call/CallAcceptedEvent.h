#pragma once

#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Tells the caller and the accepting user that a callee accepted a call. Arguments: [Int64
// room id, Int64 callee user id, Int64 caller user id], read in sequence.
class CallAcceptedEvent : public NetworkMessage
{
public:
    CallAcceptedEvent();
    CallAcceptedEvent(qint64 roomId, qint64 calleeUserId, qint64 callerUserId);
    CallAcceptedEvent(const CallAcceptedEvent &other) = default;

    static CallAcceptedEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    // The user who accepted.
    qint64 calleeUserId() const { return m_calleeUserId; }
    qint64 callerUserId() const { return m_callerUserId; }

private:
    qint64 m_roomId = 0;
    qint64 m_calleeUserId = 0;
    qint64 m_callerUserId = 0;
};

} // namespace client_server_protocol
