#pragma once

#include "RequestHandler.h"
#include "server_property/ServerPushNotificationOptionsRequest.h"

namespace network_message_processor_impl {

// Answers the stored push options without the private key of the custom Android options.
class ServerPushNotificationOptionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::ServerPushNotificationOptionsRequest;

    explicit ServerPushNotificationOptionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
