#pragma once

#include "core/ResponseWithoutFields.h"

namespace client_server_protocol {

// Answers a SetRoomNotificationsMutedRequest. Arguments: [Int32 request id, ByteArray error].
class SetRoomNotificationsMutedResponse : public ResponseWithoutFields<SetRoomNotificationsMutedResponse,
                                              NetworkMessageType::SetRoomNotificationsMutedResponse>
{
public:
    using ResponseWithoutFields::ResponseWithoutFields;
};

} // namespace client_server_protocol
