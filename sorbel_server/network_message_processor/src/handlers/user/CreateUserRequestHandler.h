#pragma once

#include "RequestHandler.h"
#include "user/create/CreateUserRequest.h"

namespace network_message_processor_impl {

// Creates one active, non-administrator account after checking the name (valid and not taken)
// and the password; answers with the stored user, without its password hash.
class CreateUserRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::CreateUserRequest;

    explicit CreateUserRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
