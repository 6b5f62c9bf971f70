#pragma once

#include "RequestHandler.h"
#include "user_registration/IsUserNameAvailableRequest.h"

namespace network_message_processor_impl {

// Answers whether a user name is valid and belongs to no user (compared exactly, so a name
// differing only in letter case is available), whether or not registration is open. Served
// before login.
class IsUserNameAvailableRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::IsUserNameAvailableRequest;

    explicit IsUserNameAvailableRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
