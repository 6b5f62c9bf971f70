#pragma once

#include "core/ResponseWithoutFields.h"
#include "impl/RoomIdAndFlagRequest.h"

#include <QLatin1String>

namespace client_server_protocol {

// Sets whether users may remove themselves from a room. Arguments: [Int32 request
// id, Int64 room id, Bool new value], all required. Its print form carries no request id.
class SetCanUsersSelfRemoveFromRoomRequest : public RoomIdAndFlagRequest<SetCanUsersSelfRemoveFromRoomRequest,
                                                 NetworkMessageType::SetCanUsersSelfRemoveFromRoomRequest,
                                                 client_server_protocol_impl::FlagElement::Required>
{
public:
    static constexpr QLatin1String FlagLabel {"m_canUsersSelfRemoveFromRoom"};

    using RoomIdAndFlagRequest::RoomIdAndFlagRequest;

    bool canUsersSelfRemoveFromRoom() const { return flag(); }
};

// Answers a SetCanUsersSelfRemoveFromRoomRequest. Arguments: [Int32 request id, ByteArray error].
class SetCanUsersSelfRemoveFromRoomResponse
    : public ResponseWithoutFields<SetCanUsersSelfRemoveFromRoomResponse,
          NetworkMessageType::SetCanUsersSelfRemoveFromRoomResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
