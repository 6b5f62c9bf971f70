#pragma once

#include "FlatSet.h"
#include "core/NetworkMessage.h"

namespace client_server_protocol {

// Which users a user (the allower) lets control its computer in a room. Arguments: [Int64
// allower user id, Int64 room id, Int64List enabled user ids], read in sequence; the ids are
// read into a set (ascending, without duplicates) and written in its order.
class RemoteControlEnabledEvent : public NetworkMessage
{
public:
    RemoteControlEnabledEvent();
    RemoteControlEnabledEvent(qint64 allowerUserId, qint64 roomId, const FlatSet<qint64> &enabledUserIds);
    RemoteControlEnabledEvent(const RemoteControlEnabledEvent &other) = default;

    static RemoteControlEnabledEvent fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 allowerUserId() const { return m_allowerUserId; }
    qint64 roomId() const { return m_roomId; }
    const FlatSet<qint64> &enabledUserIds() const { return m_enabledUserIds; }

private:
    qint64 m_allowerUserId = 0;
    qint64 m_roomId = 0;
    FlatSet<qint64> m_enabledUserIds;
};

} // namespace client_server_protocol
