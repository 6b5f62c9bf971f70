#pragma once

#include "AttachmentUploadTask.h"

#include <QList>
#include <QtGlobal>

// Data access to the uploads under way, one per attachment. Database failures are thrown as
// DataLayerException.
class AttachmentUploadTaskDao
{
public:
    virtual ~AttachmentUploadTaskDao() = default;

    virtual void insertOrReplaceAttachmentUploadTask(const AttachmentUploadTask &task) = 0;
    virtual void deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId) = 0;
    // The null task when the attachment has none.
    virtual AttachmentUploadTask selectAttachmentUploadTaskByAttachmentId(qint64 attachmentId) = 0;
    virtual QList<AttachmentUploadTask> selectAllAttachmentUploadTasks() = 0;
};
