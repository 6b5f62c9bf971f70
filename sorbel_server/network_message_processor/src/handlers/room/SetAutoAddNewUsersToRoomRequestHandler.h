#pragma once

#include "RequestHandler.h"
#include "room/SetAutoAddNewUsersToRoomRequest.h"

namespace network_message_processor_impl {

// Sets whether every new user becomes a member of the room. A value equal to the stored one
// writes nothing.
class SetAutoAddNewUsersToRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetAutoAddNewUsersToRoomRequest;

    explicit SetAutoAddNewUsersToRoomRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
