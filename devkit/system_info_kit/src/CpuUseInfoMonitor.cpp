/*
 * Hides the concrete monitor behind a factory; without a parent, the caller must delete the
 * result.
 */
#include "CpuUseInfoMonitor.h"

#include "impl/CpuUseInfoMonitorImpl.h"

CpuUseInfoMonitor::CpuUseInfoMonitor(QObject *parent)
    : QObject(parent)
{ }

CpuUseInfoMonitor *CpuUseInfoMonitor::create(QObject *parent)
{
    return new system_info_kit_impl::CpuUseInfoMonitorImpl(parent);
}
