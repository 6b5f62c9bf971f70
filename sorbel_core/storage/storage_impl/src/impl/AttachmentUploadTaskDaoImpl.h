#pragma once

#include "AttachmentUploadTaskDao.h"

class SQLiteStatementWrapper;

namespace storage_impl {

class DaoContext;

// The uploads under way in table ATTACHMENT_UPLOAD_TASK, keyed by the attachment id.
class AttachmentUploadTaskDaoImpl : public AttachmentUploadTaskDao
{
public:
    // Creates the table when it is missing.
    explicit AttachmentUploadTaskDaoImpl(DaoContext *daoContext);
    ~AttachmentUploadTaskDaoImpl() override;
    AttachmentUploadTaskDaoImpl(const AttachmentUploadTaskDaoImpl &) = delete;
    AttachmentUploadTaskDaoImpl &operator=(const AttachmentUploadTaskDaoImpl &) = delete;

    void insertOrReplaceAttachmentUploadTask(const AttachmentUploadTask &task) override;
    void deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId) override;
    AttachmentUploadTask selectAttachmentUploadTaskByAttachmentId(qint64 attachmentId) override;
    QList<AttachmentUploadTask> selectAllAttachmentUploadTasks() override;

    // The task of the current row of a "SELECT *" of the table.
    static AttachmentUploadTask fromRow(SQLiteStatementWrapper &row);

private:
    DaoContext *m_daoContext;
};

} // namespace storage_impl
