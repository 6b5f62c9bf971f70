#pragma once

#include "RequestHandler.h"
#include "call/EndCallRequest.h"

namespace network_message_processor_impl {

// Tells every member of the room, the ender included, that a call ended, with the reason the
// client gave.
class EndCallRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::EndCallRequest;

    explicit EndCallRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
