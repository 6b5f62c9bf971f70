#pragma once

#include "core/ResponseWithoutFields.h"
#include "permissions/SetBasicPermissionsRequest.h"
#include "permissions/public_room/BasicPublicRoomPermissionsFamily.h"

namespace client_server_protocol {

// Replaces the server's basic public-room permission record. Arguments: [Int32 request id, ByteArray
// record]. Answered by SetBasicPublicRoomPermissionsResponse.
class SetBasicPublicRoomPermissionsRequest
    : public SetBasicPermissionsRequest<SetBasicPublicRoomPermissionsRequest,
          NetworkMessageType::SetBasicPublicRoomPermissionsRequest, BasicPublicRoomPermissionsFamily>
{
public:
    using SetBasicPermissionsRequest::SetBasicPermissionsRequest;

    const RoomPermissions &basicPublicRoomPermissions() const { return permissions(); }
};

// Answers a SetBasicPublicRoomPermissionsRequest: success or an error. Arguments: [Int32 request id,
// ByteArray error].
class SetBasicPublicRoomPermissionsResponse
    : public ResponseWithoutFields<SetBasicPublicRoomPermissionsResponse,
          NetworkMessageType::SetBasicPublicRoomPermissionsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
