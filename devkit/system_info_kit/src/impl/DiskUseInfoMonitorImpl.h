/*
 * Keeps the last sample delivered for its path, so reading it never waits for a folder scan.
 */
#pragma once

#include "DiskUseInfoMonitor.h"

namespace system_info_kit_impl {

class DiskUseInfoMonitorImpl : public DiskUseInfoMonitor
{
    Q_OBJECT

public:
    DiskUseInfoMonitorImpl(const QString &path, QObject *parent);

    const DiskUseInfo &diskUseInfo() const override;

private:
    DiskUseInfo m_diskUseInfo;
};

} // namespace system_info_kit_impl
