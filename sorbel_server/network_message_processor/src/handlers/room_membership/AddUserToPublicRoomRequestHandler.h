#pragma once

#include "RequestHandler.h"
#include "user_to_room_relation/AddUserToPublicRoomRequest.h"

namespace network_message_processor_impl {

// Makes a user a member of a room with the default settings. An existing membership stays as
// it is (the engine logs it); the answer is success either way.
class AddUserToPublicRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::AddUserToPublicRoomRequest;

    explicit AddUserToPublicRoomRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
