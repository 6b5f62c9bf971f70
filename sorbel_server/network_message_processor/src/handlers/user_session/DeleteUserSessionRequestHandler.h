#pragma once

#include "RequestHandler.h"
#include "user_session/DeleteUserSessionRequest.h"

namespace network_message_processor_impl {

// Ends the session with the given id hash on a later event-loop turn, when it is the requester's own or
// the requester is an administrator; "Permission denied." otherwise. An unknown hash is answered with
// success.
class DeleteUserSessionRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::DeleteUserSessionRequest;

    explicit DeleteUserSessionRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
