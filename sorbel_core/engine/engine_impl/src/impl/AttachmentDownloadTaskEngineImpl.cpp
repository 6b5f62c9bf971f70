/*
 * Keeps at most one download task per attachment and announces each change through engineEvent
 * once the DAO has written it. Single-task methods look at the stored rows first; a refused change
 * is logged, writes nothing and sends no event. Both bulk deletions go through the single
 * deletion, so listeners get one event per task. A timer repeatedly clears completed tasks that no
 * longer match a file on disk.
 */
#include "AttachmentDownloadTaskEngineImpl.h"

#include "AttachmentDao.h"
#include "AttachmentDownloadTaskCreatedEngineEvent.h"
#include "AttachmentDownloadTaskDao.h"
#include "AttachmentDownloadTaskDeletedEngineEvent.h"
#include "AttachmentDownloadTaskUpdatedEngineEvent.h"
#include "AttachmentEngine.h"
#include "Engine.h"
#include "EngineErrorText.h"
#include "Storage.h"

#include <QDebug>
#include <QFileInfo>
#include <QTimer>

namespace engine_impl {

AttachmentDownloadTaskEngineImpl::AttachmentDownloadTaskEngineImpl(
    Storage *storage, Engine *engine, std::chrono::milliseconds danglingTaskCleanUpInterval)
    : AttachmentDownloadTaskEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
    , m_danglingTaskCleanUpTimer(new QTimer(this))
{
    connect(m_danglingTaskCleanUpTimer, &QTimer::timeout, this,
        &AttachmentDownloadTaskEngineImpl::deleteDanglingAttachmentDownloadTasks);
    // The timer repeats, as it is not made single-shot, and it fires only while this object's
    // thread runs an event loop.
    m_danglingTaskCleanUpTimer->start(danglingTaskCleanUpInterval);
}

void AttachmentDownloadTaskEngineImpl::createAttachmentDownloadTask(const AttachmentDownloadTask &task)
{
    const Attachment attachment
        = m_storage->attachmentDao()->selectAttachmentByAttachmentId(task.attachmentId());
    if (attachment.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << task.attachmentId();
        return;
    }
    AttachmentDownloadTaskDao *dao = m_storage->attachmentDownloadTaskDao();
    // The DAO call below would replace an existing row without complaint, so a second creation has
    // to be stopped here; changes to a stored task go through updateAttachmentDownloadTask.
    if (!dao->selectAttachmentDownloadTaskByAttachmentId(task.attachmentId()).isNull()) {
        qCritical().noquote() << "AttachmentDownloadTask is already created for this attachment:"
                              << attachment.toString();
        return;
    }
    dao->insertOrReplaceAttachmentDownloadTask(task);
    AttachmentDownloadTaskCreatedEngineEvent event(task, attachment);
    emit engineEvent(event);
}

void AttachmentDownloadTaskEngineImpl::updateAttachmentDownloadTask(const AttachmentDownloadTask &task)
{
    // Read before the write, which overwrites the row: the event carries the old task beside the
    // new one.
    const AttachmentDownloadTask oldTask = attachmentDownloadTaskByAttachmentId(task.attachmentId());
    if (oldTask.isNull()) {
        qCritical() << "AttachmentDownloadTask not found by attachmentId=" << task.attachmentId();
        return;
    }
    m_storage->attachmentDownloadTaskDao()->insertOrReplaceAttachmentDownloadTask(task);
    AttachmentDownloadTaskUpdatedEngineEvent event(task, oldTask);
    emit engineEvent(event);
}

void AttachmentDownloadTaskEngineImpl::deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId)
{
    AttachmentDownloadTaskDao *dao = m_storage->attachmentDownloadTaskDao();
    // The task is fetched whole, not just tested for, because the deleted event still needs it
    // when the row is gone.
    const AttachmentDownloadTask task = dao->selectAttachmentDownloadTaskByAttachmentId(attachmentId);
    if (task.isNull()) {
        qCritical() << "AttachmentDownloadTask not found by attachmentId=" << attachmentId;
        return;
    }
    dao->deleteAttachmentDownloadTaskByAttachmentId(attachmentId);
    AttachmentDownloadTaskDeletedEngineEvent event(task);
    emit engineEvent(event);
}

void AttachmentDownloadTaskEngineImpl::deleteAttachmentDownloadTasksByAttachmentIds(
    const FlatSet<qint64> &attachmentIds)
{
    // Going through the stored tasks rather than the given ids means that an id without a task is
    // passed over quietly; calling the single deletion for it would log an error. The cost is a
    // read of all tasks, however few ids are given.
    const QList<AttachmentDownloadTask> tasks = allAttachmentDownloadTasks();
    for (const AttachmentDownloadTask &task : tasks) {
        if (attachmentIds.contains(task.attachmentId()))
            deleteAttachmentDownloadTaskByAttachmentId(task.attachmentId());
    }
}

AttachmentDownloadTask AttachmentDownloadTaskEngineImpl::attachmentDownloadTaskByAttachmentId(
    qint64 attachmentId)
{
    return m_storage->attachmentDownloadTaskDao()->selectAttachmentDownloadTaskByAttachmentId(attachmentId);
}

QList<AttachmentDownloadTask> AttachmentDownloadTaskEngineImpl::allAttachmentDownloadTasks()
{
    return m_storage->attachmentDownloadTaskDao()->selectAllAttachmentDownloadTasks();
}

void AttachmentDownloadTaskEngineImpl::deleteDanglingAttachmentDownloadTasks()
{
    // The loop runs over a list read beforehand, so deleting rows on the way does not disturb it.
    const QList<AttachmentDownloadTask> tasks = allAttachmentDownloadTasks();
    for (const AttachmentDownloadTask &task : tasks) {
        // The downloaded file stays where it is.
        if (isDangling(task))
            deleteAttachmentDownloadTaskByAttachmentId(task.attachmentId());
    }
}

bool AttachmentDownloadTaskEngineImpl::isDangling(const AttachmentDownloadTask &task) const
{
    // A task in any other state is kept, even with no file at its path or a file of another size.
    if (task.state() != AttachmentDownloadTaskState::Completed)
        return false;
    const QFileInfo file(task.filePathName());
    // Also true for a directory at the path. The disk is looked at first, so a missing file
    // settles the matter without reading the attachment.
    if (!file.isFile())
        return true;
    const Attachment attachment = m_engine->attachmentEngine()->attachmentByAttachmentId(task.attachmentId());
    if (attachment.isNull()) {
        qCritical() << EngineErrorText::attachmentNotFoundByAttachmentId(task.attachmentId());
        return true;
    }
    // With 1000 bytes recorded for the attachment, a file of 999 or 1001 bytes makes the task
    // dangling; the content itself is not compared.
    return attachment.fileSize() != file.size();
}

} // namespace engine_impl
