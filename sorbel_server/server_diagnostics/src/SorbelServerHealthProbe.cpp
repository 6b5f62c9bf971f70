#include "SorbelServerHealthProbe.h"

#include "CpuUseInfoMonitor.h"
#include "DiskUseInfoMonitor.h"
#include "Engine.h"
#include "RamInfoFetcher.h"

#include <QDateTime>

SorbelServerHealthProbe::SorbelServerHealthProbe(
    Engine *engine, const QString &attachmentsFolderPath, QObject *parent, qint64 cacheMillis)
    : QObject(parent)
    , m_creationTimestampInMillis(QDateTime::currentMSecsSinceEpoch())
    , m_cacheMillis(cacheMillis)
    , m_cpuUseInfoMonitor(CpuUseInfoMonitor::create(this))
    , m_databaseDiskUseInfoMonitor(DiskUseInfoMonitor::create(engine->databaseFilePathName(), this))
    , m_attachmentsDiskUseInfoMonitor(DiskUseInfoMonitor::create(attachmentsFolderPath, this))
{ }

const SorbelServerHealth &SorbelServerHealthProbe::healthSample()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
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
