#pragma once

#include "RequestHandler.h"
#include "screen_sharing_and_remote_control/SetRemoteControlEnabledRequest.h"

namespace network_message_processor_impl {

// Hands the users allowed to control the session's screen in a room to the session's access
// keeper, which tells the users concerned.
class SetRemoteControlEnabledRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetRemoteControlEnabledRequest;

    explicit SetRemoteControlEnabledRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
