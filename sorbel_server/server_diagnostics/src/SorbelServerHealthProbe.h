#pragma once

#include "SorbelServerHealth.h"

#include <QObject>
#include <QString>

#include <functional>

class CpuUseInfoMonitor;
class DiskUseInfoMonitor;
class Engine;

// The server's health sample (uptime, disk, memory and processor use) for the server-health
// request, recomputed at most once per cache interval from the latest samples of its
// monitors, which sample on their own threads. Main thread only.
class SorbelServerHealthProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 DefaultCacheMillis = 1000;
    // UTC milliseconds since the epoch.
    using Clock = std::function<qint64()>;

    SorbelServerHealthProbe(Engine *engine, const QString &attachmentsFolderPath, QObject *parent,
        qint64 cacheMillis = DefaultCacheMillis);

    // The cached sample while it is younger than the cache interval, else a new one.
    const SorbelServerHealth &healthSample();

    // Replaces the clock that tells a sample's age (the system clock by default), so that tests
    // can place samples exactly.
    void setClock(Clock clock);

private:
    Clock m_clock;
    SorbelServerHealth m_healthSample;
    qint64 m_creationTimestampInMillis;
    qint64 m_lastSamplingTimestampInMillis = 0;
    qint64 m_cacheMillis;
    CpuUseInfoMonitor *m_cpuUseInfoMonitor;
    DiskUseInfoMonitor *m_databaseDiskUseInfoMonitor;
    DiskUseInfoMonitor *m_attachmentsDiskUseInfoMonitor;
};
