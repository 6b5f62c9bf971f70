#pragma once

#include "RequestHandler.h"
#include "presence_status/SetPresenceStatusRequest.h"

namespace network_message_processor_impl {

// Records the status the user chose; the final status follows on a later event-loop turn.
class SetPresenceStatusRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetPresenceStatusRequest;

    explicit SetPresenceStatusRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
