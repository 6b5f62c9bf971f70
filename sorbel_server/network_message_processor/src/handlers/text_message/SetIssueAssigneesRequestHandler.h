#pragma once

#include "RequestHandler.h"
#include "text_message/update/SetIssueAssigneesRequest.h"

namespace network_message_processor_impl {

// Replaces the assignees of an issue by the requested users and marks the message modified.
class SetIssueAssigneesRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetIssueAssigneesRequest;

    explicit SetIssueAssigneesRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
