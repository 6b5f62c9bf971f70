#pragma once

#include "RequestHandler.h"
#include "diagnostics/DeleteServerCrashReportsRequest.h"

namespace network_message_processor_impl {

// Deletes every crash report.
class DeleteServerCrashReportsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::DeleteServerCrashReportsRequest;

    explicit DeleteServerCrashReportsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
