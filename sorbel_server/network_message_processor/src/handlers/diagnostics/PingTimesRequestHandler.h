#pragma once

#include "RequestHandler.h"
#include "diagnostics/PingTimesRequest.h"

namespace network_message_processor_impl {

// Answers the newest ping times of every session, connected or not, of the users who share a
// room with the requester.
class PingTimesRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::PingTimesRequest;

    explicit PingTimesRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
