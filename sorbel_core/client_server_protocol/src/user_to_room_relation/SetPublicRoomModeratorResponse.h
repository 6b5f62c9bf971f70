#pragma once

#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Answers a SetPublicRoomModeratorRequest. Arguments: [Int32 request id, ByteArray error].
class SetPublicRoomModeratorResponse : public ResponseWithoutFields<SetPublicRoomModeratorResponse,
                                           NetworkMessageType::SetPublicRoomModeratorResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
