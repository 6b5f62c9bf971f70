#pragma once

#include <QString>

#include <functional>

// Keeps the server from dying silently. The process entry and the bodies of the server's
// threads run their work through execute():
// - an exception that escapes the body is logged at Critical and execute() returns 1, so the
//   thread can go on;
// - a hardware or system error (invalid memory access, division by zero, illegal instruction,
//   stack overflow and the like) on a thread that has called execute() is turned, on the
//   failing thread and before anything unwinds, into a crash report with the thread's call
//   stack; the report goes to the crash-report handler and then the process ends at once with
//   a non-zero status.
class ExecutionMonitor
{
public:
    using CrashReportHandler = std::function<void(const QString &report)>;

    ExecutionMonitor() = delete;

    // Replaces the crash-report handler. Called once by the process entry, before any other
    // thread exists and before the first execute(); not synchronised.
    static void setCrashReportHandler(const CrashReportHandler &handler);

    // Runs the body. Returns 0 when it returned and 1 when an exception escaped it (logged at
    // Critical). An empty body counts as an escaped std::bad_function_call.
    static int execute(const std::function<void()> &body);

    // Raises an invalid memory access in the calling thread; does not return.
    [[noreturn]] static void simulateCrashInCurrentThread();

    // Starts a thread named "ExecutionMonitorCrashSimulatorWorkerThread" that raises an invalid
    // memory access under execute(); returns at once.
    static void simulateCrashInWorkerThread();
};
