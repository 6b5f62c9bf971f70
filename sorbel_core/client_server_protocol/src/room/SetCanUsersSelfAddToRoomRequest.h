#pragma once

#include "core/ResponseWithoutFields.h"
#include "impl/RoomIdAndFlagRequest.h"

#include <QLatin1String>

namespace client_server_protocol {

// Sets whether users may add themselves to a room. Arguments: [Int32 request
// id, Int64 room id, Bool new value], all required. Its print form carries no request id.
class SetCanUsersSelfAddToRoomRequest : public RoomIdAndFlagRequest<SetCanUsersSelfAddToRoomRequest,
                                            NetworkMessageType::SetCanUsersSelfAddToRoomRequest,
                                            client_server_protocol_impl::FlagElement::Required>
{
public:
    static constexpr QLatin1String FlagLabel {"m_canUsersSelfAddToRoom"};

    using RoomIdAndFlagRequest::RoomIdAndFlagRequest;

    bool canUsersSelfAddToRoom() const { return flag(); }
};

// Answers a SetCanUsersSelfAddToRoomRequest. Arguments: [Int32 request id, ByteArray error].
class SetCanUsersSelfAddToRoomResponse : public ResponseWithoutFields<SetCanUsersSelfAddToRoomResponse,
                                             NetworkMessageType::SetCanUsersSelfAddToRoomResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
