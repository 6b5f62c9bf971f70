/*
 * Crashes under execute(), which first gives the new thread the monitor that reports the fault.
 */
#include "impl/ExecutionMonitorCrashSimulatorWorkerThread.h"

#include "ExecutionMonitor.h"

namespace execution_monitor_impl {

void ExecutionMonitorCrashSimulatorWorkerThread::run()
{
    ExecutionMonitor::execute([] { ExecutionMonitor::simulateCrashInCurrentThread(); });
}

} // namespace execution_monitor_impl
