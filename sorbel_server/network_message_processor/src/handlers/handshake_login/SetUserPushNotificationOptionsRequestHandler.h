/*
 * Declares a handler that copies one options request at construction and answers it through
 * handle(), which returns a newly allocated response directly instead of answering on a later
 * turn.
 */
#pragma once

#include "RequestHandler.h"
#include "push_notifications/SetUserPushNotificationOptionsRequest.h"

namespace network_message_processor_impl {

// Stores the requester's session push options (announced every time).
class SetUserPushNotificationOptionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetUserPushNotificationOptionsRequest;

    explicit SetUserPushNotificationOptionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
