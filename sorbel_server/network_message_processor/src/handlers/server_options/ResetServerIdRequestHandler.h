#pragma once

#include "RequestHandler.h"
#include "server_property/ResetServerIdRequest.h"

namespace network_message_processor_impl {

// Gives the server a new id and ends every user session on a later event-loop turn, the requester's
// included (its answer goes out first).
class ResetServerIdRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::ResetServerIdRequest;

    explicit ResetServerIdRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
