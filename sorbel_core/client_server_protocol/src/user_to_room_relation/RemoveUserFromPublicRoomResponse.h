#pragma once

#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Answers a RemoveUserFromPublicRoomRequest. Arguments: [Int32 request id, ByteArray error].
class RemoveUserFromPublicRoomResponse : public ResponseWithoutFields<RemoveUserFromPublicRoomResponse,
                                             NetworkMessageType::RemoveUserFromPublicRoomResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
