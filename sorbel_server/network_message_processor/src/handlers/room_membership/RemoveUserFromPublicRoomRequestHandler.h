#pragma once

#include "RequestHandler.h"
#include "user_to_room_relation/RemoveUserFromPublicRoomRequest.h"

namespace network_message_processor_impl {

// Ends a user's membership of a room; a membership that is gone already is answered with an
// error.
class RemoveUserFromPublicRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::RemoveUserFromPublicRoomRequest;

    explicit RemoveUserFromPublicRoomRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
