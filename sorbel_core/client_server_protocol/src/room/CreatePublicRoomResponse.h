#pragma once

#include "impl/CreatedRoomResponse.h"

namespace client_server_protocol {

// Answers a CreatePublicRoomRequest with the id of the new room, or with an error and the id
// -1. Arguments: [Int32 request id, ByteArray error, Int64 created room id], all required.
class CreatePublicRoomResponse
    : public CreatedRoomResponse<CreatePublicRoomResponse, NetworkMessageType::CreatePublicRoomResponse,
          client_server_protocol_impl::CreatedRoomIdElement::Required>
{
public:
    using CreatedRoomResponse::CreatedRoomResponse;
};

} // namespace client_server_protocol
