#pragma once

#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Answers a AddUserToPublicRoomRequest. Arguments: [Int32 request id, ByteArray error].
class AddUserToPublicRoomResponse : public ResponseWithoutFields<AddUserToPublicRoomResponse,
                                        NetworkMessageType::AddUserToPublicRoomResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
