#include "impl/DiskUseInfoMonitorImpl.h"

#include "impl/DiskUseInfoWorker.h"

#include <QTimer>

namespace system_info_kit_impl {

DiskUseInfoMonitorImpl::DiskUseInfoMonitorImpl(const QString &path, QObject *parent)
    : DiskUseInfoMonitor(path, parent)
{
    DiskUseInfoWorker *worker = DiskUseInfoWorker::findOrCreate(m_path);
    qRegisterMetaType<DiskUseInfo>("DiskUseInfo");
    // Queued: the worker emits from its own thread.
    connect(worker, &DiskUseInfoWorker::diskUseInfoChanged, this, [this](const DiskUseInfo &diskUseInfo) {
        m_diskUseInfo = diskUseInfo;
        emit changed();
    });
    // Once this monitor is gone (and with it its connection), the worker checks whether anyone
    // still listens.
    connect(this, &QObject::destroyed, worker,
        [worker] { QTimer::singleShot(0, worker, [worker] { worker->startOrStop(); }); });
    worker->startOrStop();
}

const DiskUseInfo &DiskUseInfoMonitorImpl::diskUseInfo() const
{
    return m_diskUseInfo;
}

} // namespace system_info_kit_impl
