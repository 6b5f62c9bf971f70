#pragma once

#include "RequestHandler.h"
#include "room/SetCanUsersSelfRemoveFromRoomRequest.h"

namespace network_message_processor_impl {

// Sets whether members may leave the room on their own. A value equal to the stored one writes
// nothing.
class SetCanUsersSelfRemoveFromRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetCanUsersSelfRemoveFromRoomRequest;

    explicit SetCanUsersSelfRemoveFromRoomRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
