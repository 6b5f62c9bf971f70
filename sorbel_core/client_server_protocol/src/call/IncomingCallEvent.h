#pragma once

#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Rings a callee: a user placed a call in a room. Arguments: [Int64 room id, Int64 caller
// user id], read by position.
class IncomingCallEvent : public NetworkMessage
{
public:
    IncomingCallEvent();
    IncomingCallEvent(qint64 roomId, qint64 callerUserId);
    IncomingCallEvent(const IncomingCallEvent &other) = default;

    static IncomingCallEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 callerUserId() const { return m_callerUserId; }

private:
    qint64 m_roomId = 0;
    qint64 m_callerUserId = 0;
};

} // namespace client_server_protocol
