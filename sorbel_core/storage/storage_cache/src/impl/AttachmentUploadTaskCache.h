#pragma once

#include "AttachmentUploadTaskDao.h"
#include "impl/AttachmentTaskMap.h"

#include <QString>

namespace storage_cache_impl {

// The attachment upload tasks in memory in front of their table: the whole table is read on
// first use and every read is answered from memory afterwards. Writes go to the database
// first; the memory changes only after the database call has returned.
class AttachmentUploadTaskCache : public AttachmentUploadTaskDao
{
public:
    // The data-access object is not owned.
    explicit AttachmentUploadTaskCache(AttachmentUploadTaskDao *attachmentUploadTaskDao);
    AttachmentUploadTaskCache(const AttachmentUploadTaskCache &) = delete;
    AttachmentUploadTaskCache &operator=(const AttachmentUploadTaskCache &) = delete;

    void insertOrReplaceAttachmentUploadTask(const AttachmentUploadTask &task) override;
    void deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId) override;
    AttachmentUploadTask selectAttachmentUploadTaskByAttachmentId(qint64 attachmentId) override;
    // Ascending by attachment id.
    QList<AttachmentUploadTask> selectAllAttachmentUploadTasks() override;

    // Forgets every task; the next operation reads the table again.
    void clear();
    bool isLoaded() const { return m_tasks.isLoaded(); }

    // AttachmentUploadTaskCache[<number of tasks held>]
    QString toString() const;

private:
    QMap<qint64, AttachmentUploadTask> &loadedTasks();

    AttachmentUploadTaskDao *m_attachmentUploadTaskDao;
    AttachmentTaskMap<AttachmentUploadTask> m_tasks;
};

} // namespace storage_cache_impl
