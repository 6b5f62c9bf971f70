#pragma once

#include "RequestHandler.h"
#include "nudge/SendNudgeRequest.h"

namespace network_message_processor_impl {

// Nudges the named members of a room on their connections and pushes to their sessions with a
// device token; names of non-members are skipped.
class SendNudgeRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SendNudgeRequest;

    explicit SendNudgeRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
