#pragma once

#include "RequestHandler.h"
#include "handshake_login_logout/InitConnectionRequest.h"

namespace network_message_processor_impl {

// Attaches a reconnecting client's connection to the user session it already has: status 0 when the
// session exists, 1 otherwise (nothing is bound then).
class InitConnectionRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::InitConnectionRequest;

    explicit InitConnectionRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
