#pragma once

#include <QtGlobal>

#include <csignal>

namespace execution_monitor_impl {

// The signals by which the kernel reports hardware and system errors of a thread.
inline constexpr int CrashSignalNumbers[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};

// What the kernel tells about one fault, as far as the error code depends on it.
struct SignalFacts
{
    int signalNumber = 0;
    int signalCode = 0; // si_code
    quintptr faultAddress = 0; // si_addr
    quintptr stackPointer = 0; // of the interrupted code
    quintptr stackLow = 0; // lowest usable address of the thread's stack, 0 when unknown
};

// The error code (ExceptionCode) that a signal stands for. A signal sent by a process rather
// than raised by a fault gives ExceptionCode::Unknown.
unsigned exceptionCodeForSignal(const SignalFacts &facts);

// Installs translateSignal() for every crash signal, process-wide and once; it runs on the
// thread's alternate signal stack. The handlers that were installed before are kept for the
// threads without a monitor.
void installCrashSignalHandlers();

// The crash-signal handler. On a thread with a monitor it turns the signal into a crash report
// and ends the process; on any other thread the signal takes the course it would have taken
// without us (the previous handler, or the default action).
void translateSignal(int signalNumber, siginfo_t *info, void *context);

} // namespace execution_monitor_impl
