#include "impl/CpuUseInfoMonitorImpl.h"

#include "impl/CpuUseInfoWorker.h"

#include <QTimer>

namespace system_info_kit_impl {

CpuUseInfoMonitorImpl::CpuUseInfoMonitorImpl(QObject *parent)
    : CpuUseInfoMonitor(parent)
{
    CpuUseInfoWorker *worker = CpuUseInfoWorker::instance();
    qRegisterMetaType<CpuUseInfo>("CpuUseInfo");
    // Queued: the worker emits from its own thread.
    connect(worker, &CpuUseInfoWorker::cpuUseInfoChanged, this, [this](const CpuUseInfo &cpuUseInfo) {
        m_cpuUseInfo = cpuUseInfo;
        emit changed();
    });
    // Once this monitor is gone (and with it its connection), the worker checks whether anyone
    // still listens.
    connect(this, &QObject::destroyed, worker,
        [worker] { QTimer::singleShot(0, worker, [worker] { worker->startOrStop(); }); });
    worker->startOrStop();
}

CpuUseInfoMonitorImpl::~CpuUseInfoMonitorImpl()
{
    // The last monitor stops the worker at once: a worker left running until the static
    // objects are destroyed would end after the thread storage that its thread uses.
    CpuUseInfoWorker *worker = CpuUseInfoWorker::instance();
    disconnect(worker, nullptr, this, nullptr);
    worker->startOrStop();
}

const CpuUseInfo &CpuUseInfoMonitorImpl::cpuUseInfo() const
{
    return m_cpuUseInfo;
}

} // namespace system_info_kit_impl
