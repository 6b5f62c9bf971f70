/*
 * Starts a FileHashCalculatorTask on the global pool at the Bulk level and passes its signals on
 * from the calculator's own thread. The calculator keeps the task's id and no pointer, so its
 * destructor can cancel the work even when the pool has already deleted the task.
 */
#include "file_hash_calculator/FileHashCalculator.h"

#include <QDebug>
#include <QThreadPool>

#include "concurrency/ThreadPriority.h"
#include "file_hash_calculator/FileHashCalculatorTask.h"

FileHashCalculator::FileHashCalculator(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{ }

FileHashCalculator::~FileHashCalculator()
{
    // Before a start the id is -1, which is never issued, so this does nothing.
    SmartRunnable::cancel(m_taskId);
}

void FileHashCalculator::startAndDeleteWhenFinished()
{
    if (m_taskId != -1) {
        qCritical() << "This method can only be called once for a single instance of FileHashCalculator.";
        return;
    }

    auto *task = new FileHashCalculatorTask(m_filePath);
    m_taskId = task->id();
    // The task emits on a pool thread; with this object as context both connections are
    // queued to this object's thread, in emission order.
    connect(task, &FileHashCalculatorTask::progress, this,
        [this](qint64 bytesProcessed, qint64 bytesTotal) { emit progress(bytesProcessed, bytesTotal); });
    connect(task, &FileHashCalculatorTask::finished, this,
        [this](const QByteArray &result, const QString &errorString) {
            emit finished(result, errorString);
            deleteLater();
        });
    // This must come last: the pool may run and delete the task at once, so its id has to be read
    // and its signals connected before.
    ThreadPriority::startOnPool(QThreadPool::globalInstance(), task, ThreadPriority::Level::Bulk);
}
