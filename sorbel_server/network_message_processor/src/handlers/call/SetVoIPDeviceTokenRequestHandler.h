#pragma once

#include "RequestHandler.h"
#include "voip/SetVoIPDeviceTokenRequest.h"

namespace network_message_processor_impl {

// Stores the session's device token for call pushes.
class SetVoIPDeviceTokenRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetVoIPDeviceTokenRequest;

    explicit SetVoIPDeviceTokenRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
