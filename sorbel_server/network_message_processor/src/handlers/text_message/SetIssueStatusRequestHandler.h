#pragma once

#include "RequestHandler.h"
#include "text_message/update/SetIssueStatusRequest.h"

namespace network_message_processor_impl {

// Sets the issue status of a text message and marks it modified.
class SetIssueStatusRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetIssueStatusRequest;

    explicit SetIssueStatusRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
