#pragma once

#include "RequestHandler.h"
#include "room/CreatePublicRoomRequest.h"

namespace network_message_processor_impl {

// Creates a public room with the requester as its moderator. The name is stored as received
// (a blank one included); only an empty one is refused.
class CreatePublicRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::CreatePublicRoomRequest;

    explicit CreatePublicRoomRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
