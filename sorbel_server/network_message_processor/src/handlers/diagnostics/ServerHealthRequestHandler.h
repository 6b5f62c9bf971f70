#pragma once

#include "RequestHandler.h"
#include "diagnostics/ServerHealthRequest.h"

namespace network_message_processor_impl {

// Answers the server's health snapshot: the health probe's sample, the application's version,
// the protocol versions it speaks, the uptime and the numbers of frame connections and user
// sessions. Shared by the frame protocol and the REST side.
class ServerHealthRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::ServerHealthRequest;

    explicit ServerHealthRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
