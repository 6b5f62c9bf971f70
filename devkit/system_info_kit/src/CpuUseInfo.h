#pragma once

#include <QMetaType>

// One processor-load sample, in percent.
class CpuUseInfo
{
public:
    // The null sample.
    CpuUseInfo() = default;
    CpuUseInfo(double totalCpuUsageInPercents, double cpuUsageByCurrentProcessInPercents,
        double cpuUsageByMainThreadInPercents);

    bool isNull() const { return m_isNull; }
    // Load of the whole machine, 0 .. 100.
    double totalCpuUsageInPercents() const { return m_totalCpuUsageInPercents; }
    // This process's share of the whole machine's processor time.
    double cpuUsageByCurrentProcessInPercents() const { return m_cpuUsageByCurrentProcessInPercents; }
    // The main thread's share of this process's processor time (not of the machine's).
    double cpuUsageByMainThreadInPercents() const { return m_cpuUsageByMainThreadInPercents; }

private:
    bool m_isNull = true;
    double m_totalCpuUsageInPercents = 0;
    double m_cpuUsageByCurrentProcessInPercents = 0;
    double m_cpuUsageByMainThreadInPercents = 0;
};

Q_DECLARE_METATYPE(CpuUseInfo)
