/*
 * Carries a fatal error from the signal handler to the end of the process. onUnhandledException()
 * arms the watchdog, walks the failing thread's stack, composes the text and gives it to the one
 * process-wide handler, or to the log if none is set. It runs on the failing thread, so
 * currentThreadName() names the thread that crashed.
 */
#include "impl/ExecutionMonitorImpl.h"

#include "impl/CrashWatchdog.h"
#include "impl/ProcessTermination.h"
#include "impl/StackWalkerImpl.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <unistd.h>

namespace execution_monitor_impl {

ExecutionMonitorImpl::~ExecutionMonitorImpl() = default;

ExecutionMonitor::CrashReportHandler &ExecutionMonitorImpl::crashReportHandler()
{
    static ExecutionMonitor::CrashReportHandler handler;
    return handler;
}

void ExecutionMonitorImpl::setCrashReportHandler(const ExecutionMonitor::CrashReportHandler &handler)
{
    crashReportHandler() = handler;
}

QString ExecutionMonitorImpl::crashReportText(
    const QString &reason, const QString &threadName, const QString &callStack)
{
    QString report;
    report += QStringLiteral("Unable to continue because of a hardware or system error:\n\n");
    report += QLatin1Char('"') + reason + QStringLiteral("\"\n\n");
    report += QStringLiteral("Thread: ") + threadName + QStringLiteral("\n\n");
    report += QStringLiteral("Call stack:\n") + callStack + QStringLiteral("\n\n");
    report += QStringLiteral("Sorry, but this error is unrecoverable, application will be closed.");
    return report;
}

QString ExecutionMonitorImpl::currentThreadName()
{
    // With an application object its thread decides, even if that is not the process's first
    // thread. Without one, the first thread is the one whose thread id equals the process id.
    if (const QCoreApplication *application = QCoreApplication::instance()) {
        if (QThread::currentThread() == application->thread())
            return QStringLiteral("Main Thread");
    } else if (gettid() == getpid()) {
        return QStringLiteral("Main Thread");
    }
    return QThread::currentThread()->objectName();
}

void ExecutionMonitorImpl::onUnhandledException(const QString &reason, void *context)
{
    // Armed first, because the steps below may allocate or take locks that the failing thread
    // already holds.
    CrashWatchdog::arm();
    try {
        QString callStack;
        {
            // A null walker leaves the call stack empty, and the report still goes out with its
            // reason and thread name.
            const std::unique_ptr<StackWalkerImpl> walker = StackWalkerImpl::create(context);
            if (walker)
                callStack = walker->callStackText(0, MaxCallStackFrames);
        }
        const QString report = crashReportText(reason, currentThreadName(), callStack);
        const ExecutionMonitor::CrashReportHandler &handler = crashReportHandler();
        if (handler)
            handler(report);
        else
            qCritical().noquote() << report;
    } catch (...) {
        // The process ends below in every case.
    }
    terminateCurrentProcess();
}

} // namespace execution_monitor_impl
