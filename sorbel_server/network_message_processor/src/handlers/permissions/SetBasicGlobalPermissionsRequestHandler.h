/*
 * Declares the writing counterpart of the basic global permissions handler; the stored request
 * supplies both the permissions to save and the id for the response.
 */
#pragma once

#include "RequestHandler.h"
#include "permissions/basic_global/SetBasicGlobalPermissionsRequest.h"

namespace network_message_processor_impl {

// Stores the basic global permissions as received.
class SetBasicGlobalPermissionsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetBasicGlobalPermissionsRequest;

    explicit SetBasicGlobalPermissionsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
