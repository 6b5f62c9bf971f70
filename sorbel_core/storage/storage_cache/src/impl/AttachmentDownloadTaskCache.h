#pragma once

#include "AttachmentDownloadTaskDao.h"
#include "impl/AttachmentTaskMap.h"

#include <QString>

namespace storage_cache_impl {

// The attachment download tasks in memory in front of their table: the whole table is read on
// first use and every read is answered from memory afterwards. Writes go to the database
// first; the memory changes only after the database call has returned.
class AttachmentDownloadTaskCache : public AttachmentDownloadTaskDao
{
public:
    // The data-access object is not owned.
    explicit AttachmentDownloadTaskCache(AttachmentDownloadTaskDao *attachmentDownloadTaskDao);
    AttachmentDownloadTaskCache(const AttachmentDownloadTaskCache &) = delete;
    AttachmentDownloadTaskCache &operator=(const AttachmentDownloadTaskCache &) = delete;

    void insertOrReplaceAttachmentDownloadTask(const AttachmentDownloadTask &task) override;
    void deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) override;
    AttachmentDownloadTask selectAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) override;
    // Ascending by attachment id.
    QList<AttachmentDownloadTask> selectAllAttachmentDownloadTasks() override;

    // Forgets every task; the next operation reads the table again.
    void clear();
    bool isLoaded() const { return m_tasks.isLoaded(); }

    // AttachmentDownloadTaskCache[<number of tasks held>]
    QString toString() const;

private:
    QMap<qint64, AttachmentDownloadTask> &loadedTasks();

    AttachmentDownloadTaskDao *m_attachmentDownloadTaskDao;
    AttachmentTaskMap<AttachmentDownloadTask> m_tasks;
};

} // namespace storage_cache_impl
