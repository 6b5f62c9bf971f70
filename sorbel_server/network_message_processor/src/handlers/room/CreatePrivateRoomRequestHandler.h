#pragma once

#include "RequestHandler.h"
#include "room/CreatePrivateRoomRequest.h"

namespace network_message_processor_impl {

// Opens the private room of the requester and another user: creates it the first time, and
// gives it back, with its history, to a requester who has archived (abandoned) it, his own
// settings for the room reset. A live private room is never opened a second time.
class CreatePrivateRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::CreatePrivateRoomRequest;

    explicit CreatePrivateRoomRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
