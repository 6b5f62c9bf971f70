#pragma once

#include "RequestHandler.h"
#include "user_to_room_relation/AddUserToPublicRoomsRequest.h"

namespace network_message_processor_impl {

// Makes a user a member of each of the rooms in turn, as adding to one room does, and answers
// with every requested room id, whether or not the engine created that membership.
class AddUserToPublicRoomsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::AddUserToPublicRoomsRequest;

    explicit AddUserToPublicRoomsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
