#pragma once

#include "RequestHandler.h"
#include "presence_status/PresenceStatusesRequest.h"

namespace network_message_processor_impl {

// Answers the final presence statuses of the users the requester may see (all users for an
// administrator, else those sharing a room, the requester always), limited to the ids asked
// for when there are any.
class PresenceStatusesRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::PresenceStatusesRequest;

    explicit PresenceStatusesRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
