#include "impl/CrashWatchdog.h"

#include <atomic>
#include <csignal>
#include <ctime>
#include <unistd.h>

namespace execution_monitor_impl {

namespace {
std::atomic<int> timeoutInSeconds {CrashWatchdog::DefaultTimeoutSeconds};
} // namespace

void CrashWatchdog::setTimeoutSeconds(int seconds)
{
    timeoutInSeconds.store(seconds > 0 ? seconds : 1);
}

int CrashWatchdog::timeoutSeconds()
{
    return timeoutInSeconds.load();
}

void CrashWatchdog::arm()
{
    const int seconds = timeoutSeconds();
    // A timer that kills the process: SIGKILL can be neither blocked nor handled, so no thread's
    // signal mask or stuck handler can keep the process alive.
    sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGKILL;
    timer_t timer {};
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) == 0) {
        itimerspec expiry {};
        expiry.it_value.tv_sec = seconds;
        if (timer_settime(timer, 0, &expiry, nullptr) == 0)
            return;
    }
    // Fall back to the alarm clock, whose default action ends the process.
    struct sigaction defaultAction
    {
    };
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(SIGALRM, &defaultAction, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    alarm(static_cast<unsigned>(seconds));
}

} // namespace execution_monitor_impl
