#pragma once

#include "RequestHandler.h"
#include "presence_status/SetIdleStateRequest.h"

namespace network_message_processor_impl {

// Stores whether the requester's device is idle (announced only when it changes).
class SetIdleStateRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetIdleStateRequest;

    explicit SetIdleStateRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
