#pragma once

#include "RequestHandler.h"
#include "room/SetCanUsersSelfAddToRoomRequest.h"

namespace network_message_processor_impl {

// Sets whether users may join the room on their own. A value equal to the stored one writes
// nothing.
class SetCanUsersSelfAddToRoomRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetCanUsersSelfAddToRoomRequest;

    explicit SetCanUsersSelfAddToRoomRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
