/*
 * Declares the read-only handler for basic global permissions; it keeps the request as a member,
 * so handle() does not depend on the constructor's argument still being alive.
 */
#pragma once

#include "RequestHandler.h"
#include "permissions/basic_global/BasicGlobalPermissionsRequest.h"

namespace network_message_processor_impl {

// Answers the stored basic global permissions.
class BasicGlobalPermissionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::BasicGlobalPermissionsRequest;

    explicit BasicGlobalPermissionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
