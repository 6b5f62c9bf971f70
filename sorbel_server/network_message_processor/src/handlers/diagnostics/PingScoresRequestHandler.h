#pragma once

#include "RequestHandler.h"
#include "diagnostics/PingScoresRequest.h"

namespace network_message_processor_impl {

// Answers the ping score of every connected session of the users who share a room with the
// requester.
class PingScoresRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::PingScoresRequest;

    explicit PingScoresRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
