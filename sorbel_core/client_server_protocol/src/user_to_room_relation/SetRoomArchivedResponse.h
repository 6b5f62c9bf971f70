#pragma once

#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Answers a SetRoomArchivedRequest. Arguments: [Int32 request id, ByteArray error].
class SetRoomArchivedResponse
    : public ResponseWithoutFields<SetRoomArchivedResponse, NetworkMessageType::SetRoomArchivedResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
