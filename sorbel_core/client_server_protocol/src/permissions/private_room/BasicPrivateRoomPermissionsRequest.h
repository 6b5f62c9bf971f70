#pragma once

#include "permissions/BasicPermissionsQueryRequest.h"

namespace client_server_protocol {

// Reads the server's basic private-room permission record. Arguments: [Int32 request id]. Answered by
// BasicPrivateRoomPermissionsResponse.
class BasicPrivateRoomPermissionsRequest
    : public BasicPermissionsQueryRequest<BasicPrivateRoomPermissionsRequest,
          NetworkMessageType::BasicPrivateRoomPermissionsRequest>
{
public:
    using BasicPermissionsQueryRequest::BasicPermissionsQueryRequest;
};

} // namespace client_server_protocol
