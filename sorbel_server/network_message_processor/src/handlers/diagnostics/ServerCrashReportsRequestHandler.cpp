#include "handlers/diagnostics/ServerCrashReportsRequestHandler.h"

#include "ApplicationLogger.h"
#include "diagnostics/ServerCrashReportsResponse.h"
#include "handlers/diagnostics/CrashReportCollector.h"

namespace network_message_processor_impl {

ServerCrashReportsRequestHandler::ServerCrashReportsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *ServerCrashReportsRequestHandler::handle()
{
    return new client_server_protocol::ServerCrashReportsResponse(m_request.requestId(),
        CrashReportCollector::collect(
            ApplicationLogger::instance()->crashReportFilePaths(), m_request.limit(), ResponseSizeBudget));
}

} // namespace network_message_processor_impl
