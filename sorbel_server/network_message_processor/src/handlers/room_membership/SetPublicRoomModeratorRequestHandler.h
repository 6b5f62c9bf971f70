#pragma once

#include "RequestHandler.h"
#include "user_to_room_relation/SetPublicRoomModeratorRequest.h"

namespace network_message_processor_impl {

// Makes a member a moderator of the room, or takes that role away.
class SetPublicRoomModeratorRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetPublicRoomModeratorRequest;

    explicit SetPublicRoomModeratorRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
