#pragma once

#include "RequestHandler.h"
#include "handshake_login_logout/LogoutRequest.h"

namespace network_message_processor_impl {

// Ends the requester's user session on a later event-loop turn (the pools drop it as it goes); always
// answers success.
class LogoutRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::LogoutRequest;

    explicit LogoutRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
