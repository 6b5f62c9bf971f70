#pragma once

#include "permissions/BasicPermissionsQueryResponse.h"
#include "permissions/private_room/BasicPrivateRoomPermissionsFamily.h"

namespace client_server_protocol {

// Answers a BasicPrivateRoomPermissionsRequest with the server's basic private-room permission record.
// Arguments: [Int32 request id, ByteArray record]; no error element.
class BasicPrivateRoomPermissionsResponse
    : public BasicPermissionsQueryResponse<BasicPrivateRoomPermissionsResponse,
          NetworkMessageType::BasicPrivateRoomPermissionsResponse, BasicPrivateRoomPermissionsFamily>
{
public:
    using BasicPermissionsQueryResponse::BasicPermissionsQueryResponse;

    const RoomPermissions &basicPrivateRoomPermissions() const { return permissions(); }
};

} // namespace client_server_protocol
