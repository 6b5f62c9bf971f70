#pragma once

namespace execution_monitor_impl {

// The exit status of a process ended after a crash report.
constexpr int FatalAppExitStatus = 7;

// Ends the process at once with FatalAppExitStatus: no destructor, exit handler or framework
// clean-up runs. The log and crash-report files are unbuffered, so what they hold stays.
[[noreturn]] void terminateCurrentProcess();

} // namespace execution_monitor_impl
