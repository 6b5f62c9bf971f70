#pragma once

#include "RequestHandler.h"
#include "server_property/SetServerPushNotificationOptionsRequest.h"

namespace network_message_processor_impl {

// Stores the push options; an empty Android private key keeps the stored one.
class SetServerPushNotificationOptionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetServerPushNotificationOptionsRequest;

    explicit SetServerPushNotificationOptionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
