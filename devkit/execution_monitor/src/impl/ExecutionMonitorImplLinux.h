#pragma once

#include "impl/ExecutionMonitorImpl.h"

namespace execution_monitor_impl {

// The monitor of one thread: while it exists, hardware and system errors of the thread end in a
// crash report. Created on the thread's first ExecutionMonitor::execute() and kept, in
// per-thread storage, until the thread ends.
class ExecutionMonitorImplLinux final : public ExecutionMonitorImpl
{
public:
    ExecutionMonitorImplLinux();
    ~ExecutionMonitorImplLinux() override;

    // Creates the calling thread's monitor unless it has one.
    static void ensureForCurrentThread();

private:
    ExecutionMonitorImplLinux *m_previousMonitor = nullptr;
};

} // namespace execution_monitor_impl
