#pragma once

#include "RequestHandler.h"
#include "user_session/DeleteUserSessionRequest.h"

namespace network_message_processor_impl {

// Ends the session with the given id hash, when it is the requester's own or the requester is an
// administrator: its stored row goes before the answer, the session itself on a later event-loop
// turn. "Permission denied." otherwise. An unknown hash is answered with success.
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
