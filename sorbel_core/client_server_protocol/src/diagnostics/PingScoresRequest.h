#pragma once

#include "impl/RequestWithoutFields.h"

namespace client_server_protocol {

// Asks for the ping scores of the connected sessions of the users who share a room with the
// requester. Arguments: [Int32 request id].
class PingScoresRequest
    : public RequestWithoutFields<PingScoresRequest, NetworkMessageType::PingScoresRequest>
{
public:
    using RequestWithoutFields::RequestWithoutFields;
};

} // namespace client_server_protocol
