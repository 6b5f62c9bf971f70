#pragma once

#include "RequestHandler.h"
#include "user/update/ForceUserToChangeItsPasswordRequest.h"

namespace network_message_processor_impl {

// Replaces a user's password by a fresh temporary one, which only the response carries, and
// sets the forced-change flag. Refused while a directory server is enabled.
class ForceUserToChangeItsPasswordRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::ForceUserToChangeItsPasswordRequest;

    explicit ForceUserToChangeItsPasswordRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
