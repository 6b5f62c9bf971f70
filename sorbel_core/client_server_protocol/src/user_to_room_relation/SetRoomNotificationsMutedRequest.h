#pragma once

#include "impl/RoomIdAndFlagRequest.h"

#include <QLatin1String>

namespace client_server_protocol {

// Mutes or unmutes the notifications of a room for the sender. Arguments: [Int32
// request id, Int64 room id, Bool new value]; the flag is read only from a list of exactly
// three elements, so a list of two, or of four or more, reads with the flag false. Its
// print form carries no request id. Answered by SetRoomNotificationsMutedResponse.
class SetRoomNotificationsMutedRequest : public RoomIdAndFlagRequest<SetRoomNotificationsMutedRequest,
                                             NetworkMessageType::SetRoomNotificationsMutedRequest,
                                             client_server_protocol_impl::FlagElement::ReadOnlyInListOfThree>
{
public:
    static constexpr QLatin1String FlagLabel {"m_isRoomNotificationsMuted"};

    using RoomIdAndFlagRequest::RoomIdAndFlagRequest;

    bool isRoomNotificationsMuted() const { return flag(); }
};

} // namespace client_server_protocol
