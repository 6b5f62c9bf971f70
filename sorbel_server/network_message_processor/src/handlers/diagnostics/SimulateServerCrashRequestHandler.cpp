#include "handlers/diagnostics/SimulateServerCrashRequestHandler.h"

#include "ExecutionMonitor.h"
#include "core/ResponseError.h"

namespace network_message_processor_impl {

SimulateServerCrashRequestHandler::SimulateServerCrashRequestHandler(const RequestType &request)
    : m_request(request)
{ }

void SimulateServerCrashRequestHandler::startAndDeleteLater()
{
    switch (m_request.crashThreadType()) {
    case CurrentThreadCrash:
        ExecutionMonitor::simulateCrashInCurrentThread();
    case WorkerThreadCrash:
        ExecutionMonitor::simulateCrashInWorkerThread();
        break;
    default:
        break;
    }
    finalize(new client_server_protocol::SimulateServerCrashResponse(
        m_request.requestId(), client_server_protocol::ResponseError()));
}

} // namespace network_message_processor_impl
