#pragma once

#include "impl/CreatedRoomResponse.h"

namespace client_server_protocol {

// Answers a ClonePublicRoomRequest with the id of the new room, or with an error and the id
// -1. Arguments: [Int32 request id, ByteArray error, Int64 created room id], all required.
class ClonePublicRoomResponse
    : public CreatedRoomResponse<ClonePublicRoomResponse, NetworkMessageType::ClonePublicRoomResponse,
          client_server_protocol_impl::CreatedRoomIdElement::Required>
{
public:
    using CreatedRoomResponse::CreatedRoomResponse;
};

} // namespace client_server_protocol
