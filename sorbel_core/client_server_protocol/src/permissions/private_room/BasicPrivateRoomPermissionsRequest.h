#pragma once

#include "impl/RequestWithoutFields.h"

namespace client_server_protocol {

// Reads the server's basic private-room permission record. Arguments: [Int32 request id]. Answered by
// BasicPrivateRoomPermissionsResponse.
class BasicPrivateRoomPermissionsRequest : public RequestWithoutFields<BasicPrivateRoomPermissionsRequest,
                                               NetworkMessageType::BasicPrivateRoomPermissionsRequest>
{
public:
    using RequestWithoutFields::RequestWithoutFields;
};

} // namespace client_server_protocol
