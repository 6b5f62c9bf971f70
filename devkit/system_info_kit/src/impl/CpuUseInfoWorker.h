#pragma once

#include "CpuUseInfo.h"
#include "impl/ResourceWorkerThread.h"

namespace system_info_kit_impl {

// Processor times as the load is computed from them (100-nanosecond intervals).
struct CpuTimes
{
    qint64 systemKernel = 0; // idle time included
    qint64 systemUser = 0;
    qint64 systemIdle = 0;
    qint64 processKernel = 0;
    qint64 processUser = 0;
    qint64 threadKernel = 0; // the main thread's
    qint64 threadUser = 0;
};

// The process's one processor-load sampling thread. It runs while its sample signal has
// receivers (the monitors) and can be started again after it stopped.
class CpuUseInfoWorker : public ResourceWorkerThread
{
    Q_OBJECT

public:
    ~CpuUseInfoWorker() override;

    // The one worker, created on first use and destroyed at process exit.
    static CpuUseInfoWorker *instance();

    // Starts the thread (lowest priority) when the sample signal has receivers and it is not
    // running; stops it when there are none and it is running.
    void startOrStop();

    // One sample: the load since the previous successful sample (since boot and process start
    // for the first one). The null sample, with one Critical line, when a counter cannot be read;
    // the previous times then stay as they were.
    static CpuUseInfo fetch();

    // The loads between two readings of the times. Nothing is clamped: the main thread's times
    // are read after the process's, so its share can exceed 100, and with no process time but
    // some thread time it is infinite.
    static CpuUseInfo cpuUseInfoFromTimes(const CpuTimes &previous, const CpuTimes &current);

signals:
    void cpuUseInfoChanged(const CpuUseInfo &cpuUseInfo);

protected:
    void run() override;

private:
    CpuUseInfoWorker();
};

} // namespace system_info_kit_impl
