/*
 * Ties a monitor's lifetime to its thread. The constructor registers it in the thread's
 * ThreadTranslatorState, where translateSignal() looks for it, and the destructor puts the
 * previous one back, so nested monitors must end in reverse order.
 */
#include "impl/ExecutionMonitorImplLinux.h"

#include "impl/ThreadTranslatorState.h"

#include <QThreadStorage>

namespace execution_monitor_impl {

namespace {

QThreadStorage<ExecutionMonitorImplLinux *> &monitorStorage()
{
    static QThreadStorage<ExecutionMonitorImplLinux *> storage;
    return storage;
}

} // namespace

ExecutionMonitorImplLinux::ExecutionMonitorImplLinux()
{
    ThreadTranslatorState *state = ThreadTranslatorState::current();
    m_previousMonitor = state->m_monitor;
    state->m_monitor = this;
}

ExecutionMonitorImplLinux::~ExecutionMonitorImplLinux()
{
    // The thread's state may already be gone when the thread ends.
    if (ThreadTranslatorState *state = ThreadTranslatorState::currentIfAny())
        state->m_monitor = m_previousMonitor;
}

void ExecutionMonitorImplLinux::ensureForCurrentThread()
{
    QThreadStorage<ExecutionMonitorImplLinux *> &storage = monitorStorage();
    // QThreadStorage owns the monitor and deletes it when the thread ends; later calls find it and
    // do nothing.
    if (!storage.hasLocalData())
        storage.setLocalData(new ExecutionMonitorImplLinux());
}

} // namespace execution_monitor_impl
