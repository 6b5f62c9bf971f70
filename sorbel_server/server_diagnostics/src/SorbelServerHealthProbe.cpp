/*
 * Gathers the server's disk, memory and processor figures into one sample on request and hands the
 * same sample out until it is too old. The clock is read once per request, and that reading
 * decides the age, stamps the new sample and gives the uptime, so the three agree.
 */
#include "SorbelServerHealthProbe.h"

#include "CpuUseInfoMonitor.h"
#include "DiskUseInfoMonitor.h"
#include "Engine.h"
#include "RamInfoFetcher.h"

#include <QDateTime>

#include <utility>

// m_clock is declared before m_creationTimestampInMillis, so it is already set when that
// initialiser calls it.
SorbelServerHealthProbe::SorbelServerHealthProbe(
    Engine *engine, const QString &attachmentsFolderPath, QObject *parent, qint64 cacheMillis)
    : QObject(parent)
    , m_clock(&QDateTime::currentMSecsSinceEpoch)
    , m_creationTimestampInMillis(m_clock())
    , m_cacheMillis(cacheMillis)
    , m_cpuUseInfoMonitor(CpuUseInfoMonitor::create(this))
    , m_databaseDiskUseInfoMonitor(DiskUseInfoMonitor::create(engine->databaseFilePathName(), this))
    , m_attachmentsDiskUseInfoMonitor(DiskUseInfoMonitor::create(attachmentsFolderPath, this))
{ }

void SorbelServerHealthProbe::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

const SorbelServerHealth &SorbelServerHealthProbe::healthSample()
{
    const qint64 now = m_clock();
    // The bound is inclusive: with a cache of 1000, a sample taken at 5000 is still returned at
    // 6000 and replaced at 6001.
    if (m_lastSamplingTimestampInMillis >= now - m_cacheMillis)
        return m_healthSample;
    m_lastSamplingTimestampInMillis = now;

    const DiskUseInfo &database = m_databaseDiskUseInfoMonitor->diskUseInfo();
    const DiskUseInfo &attachments = m_attachmentsDiskUseInfoMonitor->diskUseInfo();
    const RamInfo ram = RamInfoFetcher::fetch();
    const CpuUseInfo &cpu = m_cpuUseInfoMonitor->cpuUseInfo();
    m_healthSample = SorbelServerHealth(now - m_creationTimestampInMillis, now,
        database.totalDiskSpaceInBytes(), database.freeDiskSpaceInBytes(), database.usedDiskSpaceInBytes(),
        attachments.usedDiskSpaceInBytes(), ram.totalRamInBytes(), ram.freeRamInBytes(),
        ram.ramUsedByCurrentProcessInBytes(), cpu.totalCpuUsageInPercents(),
        cpu.cpuUsageByCurrentProcessInPercents(), cpu.cpuUsageByMainThreadInPercents(), 0, 0, 0, 0);
    return m_healthSample;
}
