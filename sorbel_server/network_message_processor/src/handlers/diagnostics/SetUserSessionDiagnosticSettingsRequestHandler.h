#pragma once

#include "RequestHandler.h"
#include "diagnostics/SetUserSessionDiagnosticSettingsRequest.h"

namespace network_message_processor_impl {

// Stores the session's echo switches.
class SetUserSessionDiagnosticSettingsRequestHandler : public RequestHandler
{
    Q_OBJECT

public:
    using RequestType = client_server_protocol::SetUserSessionDiagnosticSettingsRequest;

    explicit SetUserSessionDiagnosticSettingsRequestHandler(const RequestType &request);

    client_server_protocol::Response *handle() override;

private:
    RequestType m_request;
};

} // namespace network_message_processor_impl
