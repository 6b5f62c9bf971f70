#pragma once

#include "RequestHandler.h"
#include "user_intercom/UserIntercomSummariesRequest.h"

namespace network_message_processor_impl {

// The current intercom summary of every user who shares a room with the requester, in
// ascending id order.
class UserIntercomSummariesRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::UserIntercomSummariesRequest;

    explicit UserIntercomSummariesRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
