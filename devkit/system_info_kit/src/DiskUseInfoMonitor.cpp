/*
 * Stores the watched path and hides the concrete monitor behind a factory; without a parent, the
 * caller owns the result.
 */
#include "DiskUseInfoMonitor.h"

#include "impl/DiskUseInfoMonitorImpl.h"

DiskUseInfoMonitor::DiskUseInfoMonitor(const QString &path, QObject *parent)
    : QObject(parent)
    , m_path(path)
{ }

DiskUseInfoMonitor *DiskUseInfoMonitor::create(const QString &path, QObject *parent)
{
    return new system_info_kit_impl::DiskUseInfoMonitorImpl(path, parent);
}
