#pragma once

#include "RequestHandler.h"
#include "call/StartCallRequest.h"

namespace network_message_processor_impl {

// Rings the callees of a call in a room: each connected session of a member gets an incoming-call
// event, a session without a connection a call push; callees that cannot be rung are reported
// to the caller as ended calls, before any ringing and before the answer. The server keeps no
// call state.
class StartCallRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::StartCallRequest;

    explicit StartCallRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
