/*
 * Combines the machine's physical memory figures with this process's resident memory in one
 * sample, giving up at the first counter that cannot be read, so that a half-filled sample is
 * never returned.
 */
#include "impl/RamInfoFetcher.h"

#include "impl/HostResourceCounters.h"

#include <QDebug>

namespace system_info_kit_impl {

RamInfo RamInfoFetcher::fetch()
{
    HostResourceCounters::MemoryStatus status;
    if (!HostResourceCounters::globalMemoryStatusEx(&status)) {
        qCritical() << "Error on GlobalMemoryStatusEx call";
        return RamInfo();
    }
    qint64 workingSet = 0;
    if (!HostResourceCounters::getProcessMemoryInfo(&workingSet)) {
        qCritical() << "Error on GetProcessMemoryInfo call";
        return RamInfo();
    }
    return RamInfo(status.totalPhysical, status.availablePhysical, workingSet);
}

} // namespace system_info_kit_impl
