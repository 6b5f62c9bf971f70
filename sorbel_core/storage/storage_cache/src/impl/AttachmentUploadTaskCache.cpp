/*
 * Keeps the upload tasks in a map by attachment id and has each access obtain it from
 * loadedTasks(), which reads the table if no map is held. Writes change the table before they
 * touch the map, so a load triggered by a write already sees its result.
 */
#include "impl/AttachmentUploadTaskCache.h"

#include "prime/StringUtil.h"

namespace storage_cache_impl {

AttachmentUploadTaskCache::AttachmentUploadTaskCache(AttachmentUploadTaskDao *attachmentUploadTaskDao)
    : m_attachmentUploadTaskDao(attachmentUploadTaskDao)
{ }

void AttachmentUploadTaskCache::insertOrReplaceAttachmentUploadTask(const AttachmentUploadTask &task)
{
    m_attachmentUploadTaskDao->insertOrReplaceAttachmentUploadTask(task);
    loadedTasks().insert(task.attachmentId(), task);
}

void AttachmentUploadTaskCache::deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId)
{
    m_attachmentUploadTaskDao->deleteAttachmentUploadTaskByAttachmentId(attachmentId);
    // When the map has just been loaded for this call, the deleted row is already absent and the
    // removal does nothing.
    loadedTasks().remove(attachmentId);
}

AttachmentUploadTask AttachmentUploadTaskCache::selectAttachmentUploadTaskByAttachmentId(qint64 attachmentId)
{
    return loadedTasks().value(attachmentId);
}

QList<AttachmentUploadTask> AttachmentUploadTaskCache::selectAllAttachmentUploadTasks()
{
    // QMap returns its values in key order, which gives the ascending attachment ids the header
    // promises.
    return loadedTasks().values();
}

void AttachmentUploadTaskCache::clear()
{
    m_tasks.clear();
}

QString AttachmentUploadTaskCache::toString() const
{
    // Reads the size directly from m_tasks, so printing never loads the table and shows 0 before
    // the first use.
    return StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO) + QLatin1Char('[')
        + QString::number(m_tasks.size()) + QLatin1Char(']');
}

QMap<qint64, AttachmentUploadTask> &AttachmentUploadTaskCache::loadedTasks()
{
    return m_tasks.loaded([this] { return m_attachmentUploadTaskDao->selectAllAttachmentUploadTasks(); });
}

} // namespace storage_cache_impl
