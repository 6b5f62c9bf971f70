#pragma once

#include "RequestHandler.h"
#include "text_message/update/SetTextMessagePriorityRequest.h"

namespace network_message_processor_impl {

// Sets the priority of a text message and marks it modified.
class SetTextMessagePriorityRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetTextMessagePriorityRequest;

    explicit SetTextMessagePriorityRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
