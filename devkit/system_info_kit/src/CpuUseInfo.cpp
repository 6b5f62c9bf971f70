/*
 * Builds a non-null load sample; the percentages are stored as given, without clamping, and may
 * all be zero.
 */
#include "CpuUseInfo.h"

CpuUseInfo::CpuUseInfo(double totalCpuUsageInPercents, double cpuUsageByCurrentProcessInPercents,
    double cpuUsageByMainThreadInPercents)
    : m_isNull(false)
    , m_totalCpuUsageInPercents(totalCpuUsageInPercents)
    , m_cpuUsageByCurrentProcessInPercents(cpuUsageByCurrentProcessInPercents)
    , m_cpuUsageByMainThreadInPercents(cpuUsageByMainThreadInPercents)
{ }
