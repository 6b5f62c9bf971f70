#pragma once

#include "permissions/BasicPermissionsQueryRequest.h"

namespace client_server_protocol {

// Reads the server's basic public-room permission record. Arguments: [Int32 request id]. Answered by
// BasicPublicRoomPermissionsResponse.
class BasicPublicRoomPermissionsRequest
    : public BasicPermissionsQueryRequest<BasicPublicRoomPermissionsRequest,
          NetworkMessageType::BasicPublicRoomPermissionsRequest>
{
public:
    using BasicPermissionsQueryRequest::BasicPermissionsQueryRequest;
};

} // namespace client_server_protocol
