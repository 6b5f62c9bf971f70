#pragma once

#include "AttachmentDownloadTaskDao.h"

class SQLiteStatementWrapper;

namespace storage_impl {

class DaoContext;

// The downloads under way in table ATTACHMENT_DOWNLOAD_TASK, keyed by the attachment id.
class AttachmentDownloadTaskDaoImpl : public AttachmentDownloadTaskDao
{
public:
    // Creates the table when it is missing.
    explicit AttachmentDownloadTaskDaoImpl(DaoContext *daoContext);
    ~AttachmentDownloadTaskDaoImpl() override;
    AttachmentDownloadTaskDaoImpl(const AttachmentDownloadTaskDaoImpl &) = delete;
    AttachmentDownloadTaskDaoImpl &operator=(const AttachmentDownloadTaskDaoImpl &) = delete;

    void insertOrReplaceAttachmentDownloadTask(const AttachmentDownloadTask &task) override;
    void deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) override;
    AttachmentDownloadTask selectAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) override;
    QList<AttachmentDownloadTask> selectAllAttachmentDownloadTasks() override;

    // The task of the current row of a "SELECT *" of the table.
    static AttachmentDownloadTask fromRow(SQLiteStatementWrapper &row);

private:
    DaoContext *m_daoContext;
};

} // namespace storage_impl
