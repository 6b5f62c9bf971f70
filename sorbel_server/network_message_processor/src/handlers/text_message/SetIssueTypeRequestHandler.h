#pragma once

#include "RequestHandler.h"
#include "text_message/update/SetIssueTypeRequest.h"

namespace network_message_processor_impl {

// Sets the issue type of a text message and marks it modified.
class SetIssueTypeRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetIssueTypeRequest;

    explicit SetIssueTypeRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
