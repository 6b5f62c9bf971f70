#pragma once

#include "RequestHandler.h"
#include "call/AcceptCallRequest.h"

namespace network_message_processor_impl {

// Tells the caller and the accepting user's other connections that the call was accepted.
class AcceptCallRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::AcceptCallRequest;

    explicit AcceptCallRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
