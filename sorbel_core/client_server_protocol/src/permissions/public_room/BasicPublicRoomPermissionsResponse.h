#pragma once

#include "permissions/BasicPermissionsQueryResponse.h"
#include "permissions/public_room/BasicPublicRoomPermissionsFamily.h"

namespace client_server_protocol {

// Answers a BasicPublicRoomPermissionsRequest with the server's basic public-room permission record.
// Arguments: [Int32 request id, ByteArray record]; no error element.
class BasicPublicRoomPermissionsResponse
    : public BasicPermissionsQueryResponse<BasicPublicRoomPermissionsResponse,
          NetworkMessageType::BasicPublicRoomPermissionsResponse, BasicPublicRoomPermissionsFamily>
{
public:
    using BasicPermissionsQueryResponse::BasicPermissionsQueryResponse;

    const RoomPermissions &basicPublicRoomPermissions() const { return permissions(); }
};

} // namespace client_server_protocol
