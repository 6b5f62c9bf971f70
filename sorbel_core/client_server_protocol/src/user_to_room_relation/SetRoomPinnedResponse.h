#pragma once

#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Answers a SetRoomPinnedRequest. Arguments: [Int32 request id, ByteArray error].
class SetRoomPinnedResponse
    : public ResponseWithoutFields<SetRoomPinnedResponse, NetworkMessageType::SetRoomPinnedResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
