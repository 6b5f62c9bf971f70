#pragma once

#include "RoomPermissions.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sets the personal permission layer of one user in one room. Arguments: [Int32 request id,
// Int64 user id, Int64 room id, ByteArray record (RoomPermissions::toByteArray)], read in
// sequence, the user before the room; further elements are ignored. Prints the room before
// the user and no request id. Answered by SetPersonalRoomPermissionsResponse.
class SetPersonalRoomPermissionsRequest : public Request
{
public:
    // The null request: request id 0, user and room id 0, every item Inherited.
    SetPersonalRoomPermissionsRequest();
    SetPersonalRoomPermissionsRequest(
        qint32 requestId, qint64 userId, qint64 roomId, const RoomPermissions &personalRoomPermissions);
    SetPersonalRoomPermissionsRequest(const SetPersonalRoomPermissionsRequest &other) = default;

    static SetPersonalRoomPermissionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }
    const RoomPermissions &personalRoomPermissions() const { return m_personalRoomPermissions; }

private:
    qint64 m_userId = 0;
    qint64 m_roomId = 0;
    RoomPermissions m_personalRoomPermissions;
};

// Answers a SetPersonalRoomPermissionsRequest: success, or an error when the user's
// membership of the room is not found. Arguments: [Int32 request id, ByteArray error].
class SetPersonalRoomPermissionsResponse : public ResponseWithoutFields<SetPersonalRoomPermissionsResponse,
                                               NetworkMessageType::SetPersonalRoomPermissionsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
