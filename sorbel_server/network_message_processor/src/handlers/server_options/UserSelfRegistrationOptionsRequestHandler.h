/*
 * Declares a read-only counterpart to SetUserSelfRegistrationOptionsRequestHandler, with the same
 * one-request shape.
 */
#pragma once

#include "RequestHandler.h"
#include "server_property/UserSelfRegistrationOptionsRequest.h"

namespace network_message_processor_impl {

// Answers the stored self-registration options.
class UserSelfRegistrationOptionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserSelfRegistrationOptionsRequest;

    explicit UserSelfRegistrationOptionsRequestHandler(const RequestType &request);

    // Allocates a new response on each call and keeps no pointer to it.
    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
