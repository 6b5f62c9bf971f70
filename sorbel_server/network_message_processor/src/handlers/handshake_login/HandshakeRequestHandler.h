#pragma once

#include "RequestHandler.h"
#include "handshake_login_logout/HandshakeRequest.h"

namespace network_message_processor_impl {

// Fixes the connection's protocol version and answers the server id and the message types it knows; any
// version but 21 is refused with the mismatch text, and the connection stays open.
class HandshakeRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::HandshakeRequest;

    explicit HandshakeRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
