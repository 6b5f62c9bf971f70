#pragma once

#include "ExecutionMonitor.h"

#include <QString>

namespace execution_monitor_impl {

// Base of the per-thread monitors; owns the process-wide crash path.
class ExecutionMonitorImpl
{
public:
    ExecutionMonitorImpl() = default;
    virtual ~ExecutionMonitorImpl();
    ExecutionMonitorImpl(const ExecutionMonitorImpl &) = delete;
    ExecutionMonitorImpl &operator=(const ExecutionMonitorImpl &) = delete;

    // Builds the crash report of the failing (calling) thread from its register context
    // (ucontext_t, may be null), hands it to the crash-report handler (or logs it at Critical
    // when there is none) and ends the process. A failure while building or delivering the
    // report is swallowed; a report that hangs is cut short by the crash watchdog.
    [[noreturn]] static void onUnhandledException(const QString &reason, void *context);

    static void setCrashReportHandler(const ExecutionMonitor::CrashReportHandler &handler);

    // The report text, as it goes to the crash-report handler.
    static QString crashReportText(
        const QString &reason, const QString &threadName, const QString &callStack);

    // "Main Thread" for the thread of the application object (for the process's first thread
    // while there is no application object), else the thread's object name.
    static QString currentThreadName();

    // Frames that a crash call stack holds at most.
    static constexpr int MaxCallStackFrames = 150;

private:
    static ExecutionMonitor::CrashReportHandler &crashReportHandler();
};

} // namespace execution_monitor_impl
