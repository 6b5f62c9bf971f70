#pragma once

#include "RequestHandler.h"
#include "room/RenamePublicRoomRequest.h"

namespace network_message_processor_impl {

// Gives a room a new name; unlike creation, an empty name is accepted.
class RenamePublicRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::RenamePublicRoomRequest;

    explicit RenamePublicRoomRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
