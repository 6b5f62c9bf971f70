#include "handlers/diagnostics/DeleteServerCrashReportsRequestHandler.h"

#include "ApplicationLogger.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

DeleteServerCrashReportsRequestHandler::DeleteServerCrashReportsRequestHandler(const RequestType &request)
    : m_request(request)
{ }

client_server_protocol::Response *DeleteServerCrashReportsRequestHandler::handle()
{
    ApplicationLogger::instance()->deleteAllCrashReports();
    return new client_server_protocol::DeleteServerCrashReportsResponse(
        m_request.requestId(), client_server_protocol::ResponseError());
}

} // namespace network_message_processor_impl
