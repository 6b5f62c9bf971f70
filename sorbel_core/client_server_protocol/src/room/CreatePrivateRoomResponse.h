#pragma once

#include "impl/CreatedRoomResponse.h"

namespace client_server_protocol {

// Answers a CreatePrivateRoomRequest with the id of the private room, or with an error and
// the id -1. Arguments: [Int32 request id, ByteArray error, Int64 created room id]; a list
// without the id, or with another element in its place, still reads, with the id -1.
class CreatePrivateRoomResponse
    : public CreatedRoomResponse<CreatePrivateRoomResponse, NetworkMessageType::CreatePrivateRoomResponse,
          client_server_protocol_impl::CreatedRoomIdElement::Optional>
{
public:
    using CreatedRoomResponse::CreatedRoomResponse;
};

} // namespace client_server_protocol
