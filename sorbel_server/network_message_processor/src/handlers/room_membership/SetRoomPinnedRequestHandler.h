#pragma once

#include "RequestHandler.h"
#include "user_to_room_relation/SetRoomPinnedRequest.h"

namespace network_message_processor_impl {

// Pins or unpins a room for the requester; either way the room is no longer archived.
class SetRoomPinnedRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetRoomPinnedRequest;

    explicit SetRoomPinnedRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
