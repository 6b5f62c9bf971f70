#pragma once

#include "RequestHandler.h"
#include "user_intercom/SetUserIntercomSummaryRequest.h"

namespace network_message_processor_impl {

// Stores the session's intercom choice, without the rooms whose intercom permission the user
// lacks.
class SetUserIntercomSummaryRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetUserIntercomSummaryRequest;

    explicit SetUserIntercomSummaryRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
