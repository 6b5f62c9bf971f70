#include "ExecutionMonitor.h"

#include "impl/ExecutionMonitorCrashSimulatorWorkerThread.h"
#include "impl/ExecutionMonitorImpl.h"
#include "impl/ExecutionMonitorImplLinux.h"
#include "impl/ProcessTermination.h"

#include <QByteArray>
#include <QDebug>
#include <QThread>

#include <cxxabi.h>
#include <exception>

void ExecutionMonitor::setCrashReportHandler(const CrashReportHandler &handler)
{
    execution_monitor_impl::ExecutionMonitorImpl::setCrashReportHandler(handler);
}

int ExecutionMonitor::execute(const std::function<void()> &body)
{
    execution_monitor_impl::ExecutionMonitorImplLinux::ensureForCurrentThread();
    try {
        body();
        return 0;
    } catch (const std::exception &exception) {
        qCritical().nospace() << "std::exception: " << exception.what();
        return 1;
    } catch (abi::__forced_unwind &) {
        // Thread cancellation unwinds the stack with this; swallowing it would abort the process.
        throw;
    } catch (...) {
        qCritical() << "Unexpected exception";
        return 1;
    }
}

void ExecutionMonitor::simulateCrashInCurrentThread()
{
    // The address is computed at run time so that the compiler cannot see the fault coming.
    bool ok = false;
    const quintptr base = QByteArrayLiteral("0").toULongLong(&ok);
    const volatile quintptr *address = reinterpret_cast<const volatile quintptr *>(base + 16);
    qDebug() << *address;
    // Not reached: the read above faults.
    execution_monitor_impl::terminateCurrentProcess();
}

void ExecutionMonitor::simulateCrashInWorkerThread()
{
    // Never deleted: the process ends with the crash.
    auto *thread = new execution_monitor_impl::ExecutionMonitorCrashSimulatorWorkerThread();
    thread->setObjectName(QStringLiteral("ExecutionMonitorCrashSimulatorWorkerThread"));
    thread->start(QThread::InheritPriority);
}
