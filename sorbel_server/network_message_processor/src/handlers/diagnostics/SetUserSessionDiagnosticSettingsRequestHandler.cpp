#include "handlers/diagnostics/SetUserSessionDiagnosticSettingsRequestHandler.h"

#include "core/ResponseError.h"
#include "session/UserSession.h"

namespace network_message_processor_impl {

SetUserSessionDiagnosticSettingsRequestHandler::SetUserSessionDiagnosticSettingsRequestHandler(
    const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *SetUserSessionDiagnosticSettingsRequestHandler::handle()
{
    UserSession *session = userSession();
    if (session != nullptr)
        session->setUserSessionDiagnosticSettings(m_request.userSessionDiagnosticSettings());
    return new client_server_protocol::SetUserSessionDiagnosticSettingsResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
