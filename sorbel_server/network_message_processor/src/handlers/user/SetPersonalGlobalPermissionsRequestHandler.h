#pragma once

#include "RequestHandler.h"
#include "permissions/SetPersonalGlobalPermissionsRequest.h"

namespace network_message_processor_impl {

// Replaces the personal global permissions in a user's profile.
class SetPersonalGlobalPermissionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetPersonalGlobalPermissionsRequest;

    explicit SetPersonalGlobalPermissionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
