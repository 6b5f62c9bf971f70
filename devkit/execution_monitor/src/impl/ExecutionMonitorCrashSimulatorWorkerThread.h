#pragma once

#include <QThread>

namespace execution_monitor_impl {

// The thread that ExecutionMonitor::simulateCrashInWorkerThread() starts: it raises an invalid
// memory access under ExecutionMonitor::execute().
class ExecutionMonitorCrashSimulatorWorkerThread : public QThread
{
public:
    using QThread::QThread;

protected:
    void run() override;
};

} // namespace execution_monitor_impl
