#pragma once

#include "RoomPermissions.h"
#include "core/Request.h"
#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Sets the room-specific permission layer of one room. Arguments: [Int32 request id, Int64
// room id, ByteArray record (RoomPermissions::toByteArray)], read in sequence; further
// elements are ignored. Prints no request id. Answered by SetSpecificRoomPermissionsResponse.
class SetSpecificRoomPermissionsRequest : public Request
{
public:
    // The null request: request id 0, room id 0, every item Inherited.
    SetSpecificRoomPermissionsRequest();
    SetSpecificRoomPermissionsRequest(
        qint32 requestId, qint64 roomId, const RoomPermissions &specificRoomPermissions);
    SetSpecificRoomPermissionsRequest(const SetSpecificRoomPermissionsRequest &other) = default;

    static SetSpecificRoomPermissionsRequest fromArgs(const ArgList &args);
    ArgList toArgs() const override;
    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const RoomPermissions &specificRoomPermissions() const { return m_specificRoomPermissions; }

private:
    qint64 m_roomId = 0;
    RoomPermissions m_specificRoomPermissions;
};

// Answers a SetSpecificRoomPermissionsRequest: success, or an error when the room is not
// found. Arguments: [Int32 request id, ByteArray error].
class SetSpecificRoomPermissionsResponse : public ResponseWithoutFields<SetSpecificRoomPermissionsResponse,
                                               NetworkMessageType::SetSpecificRoomPermissionsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
