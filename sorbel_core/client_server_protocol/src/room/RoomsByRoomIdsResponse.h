#pragma once

#include "RoomSet.h"
#include "UserToRoomRelationSet.h"
#include "core/Response.h"

namespace client_server_protocol {

// Answers a RoomsByRoomIdsRequest with the rooms found and their memberships. Arguments:
// [Int32 request id, ByteArray rooms (set form of RoomSerializer), ByteArray memberships
// (list form of NetworkMessageUtil, in the set's order)]. The response carries no error
// element and so cannot report a failure.
class RoomsByRoomIdsResponse : public Response
{
public:
    RoomsByRoomIdsResponse();
    RoomsByRoomIdsResponse(
        qint32 requestId, const RoomSet &rooms, const UserToRoomRelationSet &userToRoomRelations);
    // A refusal: no entries. The error is for receivers inside the server (the HTTP side);
    // the arguments carry no error element.
    RoomsByRoomIdsResponse(qint32 requestId, const ResponseError &error);
    RoomsByRoomIdsResponse(const RoomsByRoomIdsResponse &other) = default;

    static RoomsByRoomIdsResponse fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    const RoomSet &rooms() const { return m_rooms; }
    const UserToRoomRelationSet &userToRoomRelations() const { return m_userToRoomRelations; }

private:
    RoomSet m_rooms;
    UserToRoomRelationSet m_userToRoomRelations;
};

} // namespace client_server_protocol
