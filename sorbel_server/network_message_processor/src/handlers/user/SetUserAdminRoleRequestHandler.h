/*
 * Declares a handler that keeps its own copy of the request from construction on, so that handle()
 * can set the flag and build the response from it.
 */
#pragma once

#include "RequestHandler.h"
#include "user/update/SetUserAdminRoleRequest.h"

namespace network_message_processor_impl {

// Sets or clears a user's administrator flag.
class SetUserAdminRoleRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetUserAdminRoleRequest;

    explicit SetUserAdminRoleRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
