#pragma once

#include "RequestHandler.h"
#include "diagnostics/TcpPingRequest.h"

namespace network_message_processor_impl {

// Answers a ping, also before login, with the client's clock and the server's; after login it
// records the round trip the client measured for its previous ping in the session.
class TcpPingRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::TcpPingRequest;

    explicit TcpPingRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
