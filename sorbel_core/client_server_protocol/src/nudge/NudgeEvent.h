#pragma once

#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Sent to every connection of each nudged user who is a member of the room: the room and the
// user who nudged. Arguments: [Int64 room id, Int64 sender user id].
class NudgeEvent : public NetworkMessage
{
public:
    // The null event: both ids 0.
    NudgeEvent();
    NudgeEvent(qint64 roomId, qint64 senderUserId);
    NudgeEvent(const NudgeEvent &other) = default;

    static NudgeEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    qint64 senderUserId() const { return m_senderUserId; }

private:
    qint64 m_roomId = 0;
    qint64 m_senderUserId = 0;
};

} // namespace client_server_protocol
