/*
 * Keeps the last sample delivered by the shared worker, so reading it never waits for a
 * measurement.
 */
#pragma once

#include "CpuUseInfoMonitor.h"

namespace system_info_kit_impl {

class CpuUseInfoMonitorImpl : public CpuUseInfoMonitor
{
    Q_OBJECT

public:
    explicit CpuUseInfoMonitorImpl(QObject *parent);
    ~CpuUseInfoMonitorImpl() override;

    const CpuUseInfo &cpuUseInfo() const override;

private:
    CpuUseInfo m_cpuUseInfo;
};

} // namespace system_info_kit_impl
