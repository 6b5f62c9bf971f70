#pragma once

#include "RequestHandler.h"
#include "screen_sharing_and_remote_control/SendScreenVideoFrameRequest.h"

namespace network_message_processor_impl {

// Relays one shared-screen frame to the connections of the room's members, the sending
// session's own only with screen-sharing echo on.
class SendScreenVideoFrameRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SendScreenVideoFrameRequest;

    explicit SendScreenVideoFrameRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
