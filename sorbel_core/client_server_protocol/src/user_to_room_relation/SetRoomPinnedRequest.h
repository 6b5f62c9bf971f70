#pragma once

#include "impl/RoomIdAndFlagRequest.h"

#include <QLatin1String>

namespace client_server_protocol {

// Pins or unpins a room for the sender. Arguments: [Int32
// request id, Int64 room id, Bool new value]; the flag is read only from a list of exactly
// three elements, so a list of two, or of four or more, reads with the flag false. Its
// print form carries no request id. Answered by SetRoomPinnedResponse.
class SetRoomPinnedRequest
    : public RoomIdAndFlagRequest<SetRoomPinnedRequest, NetworkMessageType::SetRoomPinnedRequest,
          client_server_protocol_impl::FlagElement::ReadOnlyInListOfThree>
{
public:
    static constexpr QLatin1String FlagLabel {"m_isRoomPinned"};

    using RoomIdAndFlagRequest::RoomIdAndFlagRequest;

    bool isRoomPinned() const { return flag(); }
};

} // namespace client_server_protocol
