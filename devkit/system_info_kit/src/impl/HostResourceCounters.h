#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace system_info_kit_impl {

// The host's resource counters, read from the kernel's /proc files. Processor times are counts
// of 100-nanosecond intervals, as the resource monitors compute with them.
namespace HostResourceCounters {

struct SystemTimes
{
    qint64 idle = 0;
    // Time in the kernel, idle time included.
    qint64 kernel = 0;
    qint64 user = 0;
};

struct ExecutionTimes
{
    qint64 kernel = 0;
    qint64 user = 0;
};

struct MemoryStatus
{
    qint64 totalPhysical = 0;
    qint64 availablePhysical = 0;
};

// The whole machine's processor times since boot, summed over all processors.
bool getSystemTimes(SystemTimes *times);
// This process's processor times since it started.
bool getProcessTimes(ExecutionTimes *times);
// The processor times of one thread of this process since it started.
bool getThreadTimes(qint64 threadId, ExecutionTimes *times);
// Physical memory of the machine and how much of it is available.
bool globalMemoryStatusEx(MemoryStatus *status);
// Resident memory (working set) of this process in bytes.
bool getProcessMemoryInfo(qint64 *workingSetBytes);
// The kernel identifier of this process's main thread.
qint64 mainThreadId();

// Parsers of the files' texts, apart for testing.
bool parseSystemTimes(const QByteArray &procStat, qint64 ticksPerSecond, SystemTimes *times);
bool parseExecutionTimes(const QByteArray &procPidStat, qint64 ticksPerSecond, ExecutionTimes *times);
bool parseMemoryStatus(const QByteArray &procMeminfo, MemoryStatus *status);

} // namespace HostResourceCounters
} // namespace system_info_kit_impl
