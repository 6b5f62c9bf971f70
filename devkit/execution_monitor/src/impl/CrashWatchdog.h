#pragma once

namespace execution_monitor_impl {

// Ends the process if building a crash report hangs (for example on a lock that the failing
// thread held when it failed). Armed by the crash path before the report is built; safe to
// call from a signal handler.
class CrashWatchdog
{
public:
    CrashWatchdog() = delete;

    static constexpr int DefaultTimeoutSeconds = 10;

    // From now on, the process is killed after the time-out unless it has ended before.
    static void arm();

    static void setTimeoutSeconds(int seconds);
    static int timeoutSeconds();
};

} // namespace execution_monitor_impl
