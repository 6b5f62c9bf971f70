/*
 * Serves download tasks from a map of the whole table, which loadedTasks() fills on first use.
 * Reads and writes both go through that method, so even a write can trigger the load. After
 * clear() the next call starts over from the table.
 */
#include "impl/AttachmentDownloadTaskCache.h"

#include "prime/StringUtil.h"

namespace storage_cache_impl {

AttachmentDownloadTaskCache::AttachmentDownloadTaskCache(AttachmentDownloadTaskDao *attachmentDownloadTaskDao)
    : m_attachmentDownloadTaskDao(attachmentDownloadTaskDao)
{ }

void AttachmentDownloadTaskCache::insertOrReplaceAttachmentDownloadTask(const AttachmentDownloadTask &task)
{
    m_attachmentDownloadTaskDao->insertOrReplaceAttachmentDownloadTask(task);
    // If this is the first use, the table is read after the write and already contains the task;
    // inserting it again under the same id changes nothing.
    loadedTasks().insert(task.attachmentId(), task);
}

void AttachmentDownloadTaskCache::deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId)
{
    m_attachmentDownloadTaskDao->deleteAttachmentDownloadTaskByAttachmentId(attachmentId);
    loadedTasks().remove(attachmentId);
}

AttachmentDownloadTask AttachmentDownloadTaskCache::selectAttachmentDownloadTaskByAttachmentId(
    qint64 attachmentId)
{
    // An id without a task yields a default-constructed task, and nothing is added to the map.
    return loadedTasks().value(attachmentId);
}

QList<AttachmentDownloadTask> AttachmentDownloadTaskCache::selectAllAttachmentDownloadTasks()
{
    return loadedTasks().values();
}

void AttachmentDownloadTaskCache::clear()
{
    m_tasks.clear();
}

QString AttachmentDownloadTaskCache::toString() const
{
    return StringUtil::shortClassNameFromFullMethodName(Q_FUNC_INFO) + QLatin1Char('[')
        + QString::number(m_tasks.size()) + QLatin1Char(']');
}

QMap<qint64, AttachmentDownloadTask> &AttachmentDownloadTaskCache::loadedTasks()
{
    // The query runs only while no map is held. The returned reference is valid until clear()
    // destroys the map, so it should not be kept.
    return m_tasks.loaded([this] { return m_attachmentDownloadTaskDao->selectAllAttachmentDownloadTasks(); });
}

} // namespace storage_cache_impl
