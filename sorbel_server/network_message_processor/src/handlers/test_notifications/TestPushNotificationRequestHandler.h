#pragma once

#include "RequestHandler.h"
#include "server_property/TestPushNotificationRequest.h"

namespace network_message_processor_impl {

// Hands a test push to the push sender once for every session of the requesting
// administrator (SenderOnly) or of every user (any other target), and answers success at
// once; whether a session can receive pushes is the sender's concern.
class TestPushNotificationRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TestPushNotificationRequest;

    explicit TestPushNotificationRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
