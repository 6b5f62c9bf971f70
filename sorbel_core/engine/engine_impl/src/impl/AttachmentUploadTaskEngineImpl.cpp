/*
 * Keeps the stored upload tasks of attachments and announces each change as an engine event. A
 * writing method first reads the rows it depends on; when they are not as required it logs and
 * returns with nothing written. Otherwise it writes through the data-access object and emits last,
 * so a listener that reads back finds the change already in storage. Deletion by a set of ids goes
 * through the single deletion, so each removed task gets an event of its own.
 */
#include "AttachmentUploadTaskEngineImpl.h"

#include "AttachmentDao.h"
#include "AttachmentUploadTaskCreatedEngineEvent.h"
#include "AttachmentUploadTaskDao.h"
#include "AttachmentUploadTaskDeletedEngineEvent.h"
#include "AttachmentUploadTaskUpdatedEngineEvent.h"
#include "Engine.h"
#include "Storage.h"

#include <QDebug>

namespace engine_impl {

AttachmentUploadTaskEngineImpl::AttachmentUploadTaskEngineImpl(Storage *storage, Engine *engine)
    : AttachmentUploadTaskEngine(engine)
    , m_storage(storage)
    , m_engine(engine)
{ }

void AttachmentUploadTaskEngineImpl::createAttachmentUploadTask(const AttachmentUploadTask &task)
{
    // Serves both as the check that the attachment exists and as part of the event, so a listener
    // need not look it up.
    const Attachment attachment
        = m_storage->attachmentDao()->selectAttachmentByAttachmentId(task.attachmentId());
    if (attachment.isNull()) {
        qCritical() << "Attachment not found by attachmentId=" << task.attachmentId();
        return;
    }
    AttachmentUploadTaskDao *dao = m_storage->attachmentUploadTaskDao();
    // The write below replaces silently, so without this check a second creation would overwrite
    // the running task and be announced as new.
    if (!dao->selectAttachmentUploadTaskByAttachmentId(task.attachmentId()).isNull()) {
        qCritical().noquote() << "AttachmentUploadTask is already created for this attachment:"
                              << attachment.toString();
        return;
    }
    dao->insertOrReplaceAttachmentUploadTask(task);
    AttachmentUploadTaskCreatedEngineEvent event(task, attachment);
    emit engineEvent(event);
}

void AttachmentUploadTaskEngineImpl::updateAttachmentUploadTask(const AttachmentUploadTask &task)
{
    // Read before the write: the event carries the old and the new task, and the old row is gone
    // once replaced.
    const AttachmentUploadTask oldTask = attachmentUploadTaskByAttachmentId(task.attachmentId());
    if (oldTask.isNull()) {
        qCritical() << "AttachmentUploadTask not found by attachmentId=" << task.attachmentId();
        return;
    }
    m_storage->attachmentUploadTaskDao()->insertOrReplaceAttachmentUploadTask(task);
    AttachmentUploadTaskUpdatedEngineEvent event(task, oldTask);
    emit engineEvent(event);
}

void AttachmentUploadTaskEngineImpl::deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId)
{
    AttachmentUploadTaskDao *dao = m_storage->attachmentUploadTaskDao();
    // The event carries the whole task, so it has to be read while the row still exists.
    const AttachmentUploadTask task = dao->selectAttachmentUploadTaskByAttachmentId(attachmentId);
    if (task.isNull()) {
        qCritical() << "AttachmentUploadTask not found by attachmentId=" << attachmentId;
        return;
    }
    dao->deleteAttachmentUploadTaskByAttachmentId(attachmentId);
    AttachmentUploadTaskDeletedEngineEvent event(task);
    emit engineEvent(event);
}

void AttachmentUploadTaskEngineImpl::deleteAttachmentUploadTasksByAttachmentIds(
    const FlatSet<qint64> &attachmentIds)
{
    // Goes through the stored tasks, not the ids, so an id without a task is passed over instead
    // of logged as an error. With ids 1, 2, 3 and a task for 2 only, there is one deletion and one
    // event. The list is a copy, so deleting rows does not disturb the loop.
    const QList<AttachmentUploadTask> tasks = allAttachmentUploadTasks();
    for (const AttachmentUploadTask &task : tasks) {
        if (attachmentIds.contains(task.attachmentId()))
            deleteAttachmentUploadTaskByAttachmentId(task.attachmentId());
    }
}

AttachmentUploadTask AttachmentUploadTaskEngineImpl::attachmentUploadTaskByAttachmentId(qint64 attachmentId)
{
    return m_storage->attachmentUploadTaskDao()->selectAttachmentUploadTaskByAttachmentId(attachmentId);
}

QList<AttachmentUploadTask> AttachmentUploadTaskEngineImpl::allAttachmentUploadTasks()
{
    return m_storage->attachmentUploadTaskDao()->selectAllAttachmentUploadTasks();
}

} // namespace engine_impl
