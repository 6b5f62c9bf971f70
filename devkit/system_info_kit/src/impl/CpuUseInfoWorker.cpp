/*
 * Turns cumulative processor-time counters into load percentages on a background thread and emits
 * each sample as a signal. A monitor connects to that signal first and then calls startOrStop(),
 * which decides by the presence of receivers. run() loops over fetch(), which compares the new
 * readings with those kept in previousTimes.
 */
#include "impl/CpuUseInfoWorker.h"

#include "ExecutionMonitor.h"
#include "impl/HostResourceCounters.h"

#include <QDebug>
#include <QMetaMethod>

namespace system_info_kit_impl {

namespace {

// Touched only by the worker thread.
CpuTimes previousTimes;

} // namespace

CpuUseInfoWorker::CpuUseInfoWorker()
    : ResourceWorkerThread(nullptr)
{ }

CpuUseInfoWorker::~CpuUseInfoWorker()
{
    // A QThread must not be destroyed while its thread is still running.
    if (isRunning())
        stop();
}

CpuUseInfoWorker *CpuUseInfoWorker::instance()
{
    static CpuUseInfoWorker worker;
    return &worker;
}

void CpuUseInfoWorker::startOrStop()
{
    if (isSignalConnected(QMetaMethod::fromSignal(&CpuUseInfoWorker::cpuUseInfoChanged))) {
        if (!isRunning())
            start(QThread::LowestPriority);
    } else if (isRunning()) {
        stop();
    }
}

void CpuUseInfoWorker::run()
{
    ExecutionMonitor::execute([this] {
        while (!isInterruptionRequested()) {
            // The first sample goes out before any wait, so a new monitor is not left null for a
            // whole interval.
            emit cpuUseInfoChanged(fetch());
            sleepUnlessInterrupted(SampleSpacingMilliseconds);
        }
    });
}

CpuUseInfo CpuUseInfoWorker::fetch()
{
    // Looked up once; the main thread's id stays the same when the worker is stopped and started
    // again.
    static const qint64 mainThread = HostResourceCounters::mainThreadId();

    HostResourceCounters::SystemTimes system;
    if (!HostResourceCounters::getSystemTimes(&system)) {
        qCritical() << "Error on GetSystemTimes call";
        return CpuUseInfo();
    }
    HostResourceCounters::ExecutionTimes process;
    if (!HostResourceCounters::getProcessTimes(&process)) {
        qCritical() << "Error on GetProcessTimes call";
        return CpuUseInfo();
    }
    HostResourceCounters::ExecutionTimes thread;
    if (!HostResourceCounters::getThreadTimes(mainThread, &thread)) {
        qCritical() << "Error on GetThreadTimes call";
        return CpuUseInfo();
    }
    CpuTimes current;
    current.systemKernel = system.kernel;
    current.systemUser = system.user;
    current.systemIdle = system.idle;
    current.processKernel = process.kernel;
    current.processUser = process.user;
    current.threadKernel = thread.kernel;
    current.threadUser = thread.user;
    const CpuUseInfo info = cpuUseInfoFromTimes(previousTimes, current);
    // Kept across a stop, so the first sample after a restart averages the load over the whole
    // pause.
    previousTimes = current;
    return info;
}

CpuUseInfo CpuUseInfoWorker::cpuUseInfoFromTimes(const CpuTimes &previous, const CpuTimes &current)
{
    // Kernel time already contains idle time, so kernel plus user is all the time that passed.
    // With kernel +800, user +200 and idle +600, systemTime is 1000 and the total load 40 percent.
    const qint64 systemTime
        = (current.systemKernel - previous.systemKernel) + (current.systemUser - previous.systemUser);
    const qint64 idleTime = current.systemIdle - previous.systemIdle;
    const double total = systemTime > 0 ? (1.0 - double(idleTime) / double(systemTime)) * 100.0 : 0.0;

    const qint64 processTime
        = (current.processKernel - previous.processKernel) + (current.processUser - previous.processUser);
    // Continuing the example, a process time of 100 gives 10 percent of the machine.
    const double process = processTime > 0 ? double(processTime) / double(systemTime) * 100.0 : 0.0;

    const qint64 threadTime
        = (current.threadKernel - previous.threadKernel) + (current.threadUser - previous.threadUser);
    // A thread time of 50 out of those 100 gives 50 percent, because the base is now the process.
    const double mainThread = threadTime > 0 ? double(threadTime) / double(processTime) * 100.0 : 0.0;

    return CpuUseInfo(total, process, mainThread);
}

} // namespace system_info_kit_impl
