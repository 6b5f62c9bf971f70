#pragma once

#include "core/ResponseWithoutFields.h"
#include "permissions/SetBasicPermissionsRequest.h"
#include "permissions/private_room/BasicPrivateRoomPermissionsFamily.h"

namespace client_server_protocol {

// Replaces the server's basic private-room permission record. Arguments: [Int32 request id, ByteArray
// record]. Answered by SetBasicPrivateRoomPermissionsResponse.
class SetBasicPrivateRoomPermissionsRequest
    : public SetBasicPermissionsRequest<SetBasicPrivateRoomPermissionsRequest,
          NetworkMessageType::SetBasicPrivateRoomPermissionsRequest, BasicPrivateRoomPermissionsFamily>
{
public:
    using SetBasicPermissionsRequest::SetBasicPermissionsRequest;

    const RoomPermissions &basicPrivateRoomPermissions() const { return permissions(); }
};

// Answers a SetBasicPrivateRoomPermissionsRequest: success or an error. Arguments: [Int32 request id,
// ByteArray error].
class SetBasicPrivateRoomPermissionsResponse
    : public ResponseWithoutFields<SetBasicPrivateRoomPermissionsResponse,
          NetworkMessageType::SetBasicPrivateRoomPermissionsResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
