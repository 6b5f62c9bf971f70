#pragma once

#include "FlatSet.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Draws the attention of chosen users of a room. Arguments: [Int32 request id, Int64 room id,
// Int64List user ids], read in sequence; the ids are held ascending without duplicates,
// whatever order the sender used. Answered by SendNudgeResponse, also for an empty list.
class SendNudgeRequest : public Request
{
public:
    // The null request: request id 0, room id 0, no users.
    SendNudgeRequest();
    SendNudgeRequest(qint32 requestId, qint64 roomId, const FlatSet<qint64> &userIds);
    SendNudgeRequest(const SendNudgeRequest &other) = default;

    static SendNudgeRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const FlatSet<qint64> &userIds() const { return m_userIds; }

private:
    qint64 m_roomId = 0;
    FlatSet<qint64> m_userIds;
};

// Answers a SendNudgeRequest. Arguments: [Int32 request id, ByteArray error].
class SendNudgeResponse
    : public ResponseWithoutFields<SendNudgeResponse, NetworkMessageType::SendNudgeResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
