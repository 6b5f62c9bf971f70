#pragma once

#include "RequestHandler.h"
#include "push_notifications/SetClientDeviceTokenRequest.h"

namespace network_message_processor_impl {

// Stores the session's push device token and ends the user's other sessions that carried the
// same token (the device logged in anew).
class SetClientDeviceTokenRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetClientDeviceTokenRequest;

    explicit SetClientDeviceTokenRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
