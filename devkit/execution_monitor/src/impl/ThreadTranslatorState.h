#pragma once

#include <QtGlobal>

#include <csignal>
#include <cstddef>

namespace execution_monitor_impl {

class ExecutionMonitorImplLinux;

// What the crash-signal handler needs of one thread: its current monitor, the register context
// being handled, where its stack ends, and the alternate signal stack on which the handler runs
// (so that a thread that used up its stack still gets its report). Created on a thread's first
// ExecutionMonitor::execute() and deleted when the thread ends, which puts back the alternate
// signal stack that the thread had before.
class ThreadTranslatorState
{
public:
    ~ThreadTranslatorState();
    ThreadTranslatorState(const ThreadTranslatorState &) = delete;
    ThreadTranslatorState &operator=(const ThreadTranslatorState &) = delete;

    // The calling thread's record, created on first use (which also installs the crash-signal
    // handlers of the process).
    static ThreadTranslatorState *current();
    // The calling thread's record or null; safe to call from a signal handler.
    static ThreadTranslatorState *currentIfAny();

    ExecutionMonitorImplLinux *m_monitor = nullptr;
    // The register context (ucontext_t) of the signal being handled, null otherwise.
    void *m_signalContext = nullptr;
    // The lowest usable address of the thread's stack, 0 when it could not be found.
    quintptr m_stackLow = 0;

private:
    ThreadTranslatorState();

    void installAlternateSignalStack();
    void restoreAlternateSignalStack();

    void *m_alternateStackMapping = nullptr;
    size_t m_alternateStackMappingSize = 0;
    stack_t m_alternateStack {};
    stack_t m_previousAlternateStack {};
};

} // namespace execution_monitor_impl
