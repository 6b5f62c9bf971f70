#pragma once

#include "RequestHandler.h"
#include "user/update/SetUserPasswordRequest.h"

namespace network_message_processor_impl {

// Sets a user's password and clears the forced-change flag. A requester who is not an
// administrator must give the target's current password.
class SetUserPasswordRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetUserPasswordRequest;

    explicit SetUserPasswordRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
