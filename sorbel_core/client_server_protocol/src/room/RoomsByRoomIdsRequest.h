#pragma once

#include "FlatSet.h"
#include "core/Request.h"

namespace client_server_protocol {

// Asks for rooms and their memberships by room id. Arguments: [Int32 request id, Int64List
// room ids]; a decoded request holds the ids ascending without duplicates. Answered by
// RoomsByRoomIdsResponse.
class RoomsByRoomIdsRequest : public Request
{
public:
    RoomsByRoomIdsRequest();
    RoomsByRoomIdsRequest(qint32 requestId, const FlatSet<qint64> &roomIds);
    RoomsByRoomIdsRequest(const RoomsByRoomIdsRequest &other) = default;

    static RoomsByRoomIdsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const FlatSet<qint64> &roomIds() const { return m_roomIds; }

private:
    FlatSet<qint64> m_roomIds;
};

} // namespace client_server_protocol
