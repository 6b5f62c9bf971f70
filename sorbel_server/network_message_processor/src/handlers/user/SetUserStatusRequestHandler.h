#pragma once

#include "RequestHandler.h"
#include "user/update/SetUserStatusRequest.h"

namespace network_message_processor_impl {

// Sets a user's status; DeletionInProgress makes the engine delete the user shortly after.
class SetUserStatusRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetUserStatusRequest;

    explicit SetUserStatusRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
