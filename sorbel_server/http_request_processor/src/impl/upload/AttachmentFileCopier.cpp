/*
 * Runs one file copy as a task on the global thread pool and passes the task's result on as its
 * own signal. The two are tied by the task id alone: start stores it, and the destructor uses it
 * to cancel the copy.
 */
#include "impl/upload/AttachmentFileCopier.h"

#include "concurrency/ThreadPriority.h"
#include "impl/upload/AttachmentFileCopyTask.h"

#include <QDebug>
#include <QThreadPool>

namespace http_request_processor_impl {

AttachmentFileCopier::AttachmentFileCopier(
    const QString &sourcePath, const QString &targetPath, QObject *parent)
    : QObject(parent)
    , m_sourcePath(sourcePath)
    , m_targetPath(targetPath)
{ }

AttachmentFileCopier::~AttachmentFileCopier()
{
    SmartRunnable::cancel(m_taskId);
}

void AttachmentFileCopier::start()
{
    if (m_taskId != -1) {
        qCritical() << "An AttachmentFileCopier can be started only once";
        return;
    }
    auto *task = new AttachmentFileCopyTask(m_sourcePath, m_targetPath);
    // Taken before the task is queued: once the pool has it, it may run and be deleted at any
    // moment.
    m_taskId = task->id();
    // Queued to this object's thread; the connection ends with this object.
    connect(task, &AttachmentFileCopyTask::finished, this, &AttachmentFileCopier::finished);
    ThreadPriority::startOnPool(QThreadPool::globalInstance(), task, ThreadPriority::Level::Bulk);
}

} // namespace http_request_processor_impl
