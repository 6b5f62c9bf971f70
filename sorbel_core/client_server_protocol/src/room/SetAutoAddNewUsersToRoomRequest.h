#pragma once

#include "core/ResponseWithoutFields.h"
#include "impl/RoomIdAndFlagRequest.h"

#include <QLatin1String>

namespace client_server_protocol {

// Sets whether new users are added to a room automatically. Arguments: [Int32 request
// id, Int64 room id, Bool new value], all required. Its print form carries no request id.
class SetAutoAddNewUsersToRoomRequest : public RoomIdAndFlagRequest<SetAutoAddNewUsersToRoomRequest,
                                            NetworkMessageType::SetAutoAddNewUsersToRoomRequest,
                                            client_server_protocol_impl::FlagElement::Required>
{
public:
    static constexpr QLatin1String FlagLabel {"m_autoAddNewUsersToRoom"};

    using RoomIdAndFlagRequest::RoomIdAndFlagRequest;

    bool autoAddNewUsersToRoom() const { return flag(); }
};

// Answers a SetAutoAddNewUsersToRoomRequest. Arguments: [Int32 request id, ByteArray error].
class SetAutoAddNewUsersToRoomResponse : public ResponseWithoutFields<SetAutoAddNewUsersToRoomResponse,
                                             NetworkMessageType::SetAutoAddNewUsersToRoomResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
