#pragma once

#include "FlatSet.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// The complete set of users allowed to control the sender's computer in a room; it replaces
// the previous one, and an empty set withdraws every permission. Arguments: [Int32 request
// id, Int64 room id, Int64List enabled user ids], read in sequence; the ids are read into a
// set (ascending, without duplicates) and written in its order. Answered by
// SetRemoteControlEnabledResponse, also on refusal.
class SetRemoteControlEnabledRequest : public Request
{
public:
    SetRemoteControlEnabledRequest();
    SetRemoteControlEnabledRequest(qint32 requestId, qint64 roomId, const FlatSet<qint64> &enabledUserIds);
    SetRemoteControlEnabledRequest(const SetRemoteControlEnabledRequest &other) = default;

    static SetRemoteControlEnabledRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const FlatSet<qint64> &enabledUserIds() const { return m_enabledUserIds; }

private:
    qint64 m_roomId = 0;
    FlatSet<qint64> m_enabledUserIds;
};

// Answers a SetRemoteControlEnabledRequest. Arguments: [Int32 request id, ByteArray error].
class SetRemoteControlEnabledResponse : public ResponseWithoutFields<SetRemoteControlEnabledResponse,
                                            NetworkMessageType::SetRemoteControlEnabledResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
