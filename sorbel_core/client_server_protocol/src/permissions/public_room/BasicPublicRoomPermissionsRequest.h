#pragma once

#include "impl/RequestWithoutFields.h"

namespace client_server_protocol {

// Reads the server's basic public-room permission record. Arguments: [Int32 request id]. Answered by
// BasicPublicRoomPermissionsResponse.
class BasicPublicRoomPermissionsRequest : public RequestWithoutFields<BasicPublicRoomPermissionsRequest,
                                              NetworkMessageType::BasicPublicRoomPermissionsRequest>
{
public:
    using RequestWithoutFields::RequestWithoutFields;
};

} // namespace client_server_protocol
