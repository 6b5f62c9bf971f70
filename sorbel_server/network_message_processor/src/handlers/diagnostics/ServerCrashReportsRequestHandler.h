#pragma once

#include "RequestHandler.h"
#include "diagnostics/ServerCrashReportsRequest.h"

namespace network_message_processor_impl {

// Answers the newest crash reports, newest first, within the limit asked for and the response
// budget.
class ServerCrashReportsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::ServerCrashReportsRequest;

    explicit ServerCrashReportsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
