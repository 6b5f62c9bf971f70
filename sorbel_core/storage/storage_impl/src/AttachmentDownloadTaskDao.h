#pragma once

#include "AttachmentDownloadTask.h"

#include <QList>
#include <QtGlobal>

// Data access to the downloads under way, one per attachment. Database failures are thrown as
// DataLayerException.
class AttachmentDownloadTaskDao
{
public:
    virtual ~AttachmentDownloadTaskDao() = default;

    virtual void insertOrReplaceAttachmentDownloadTask(const AttachmentDownloadTask &task) = 0;
    virtual void deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) = 0;
    // The null task when the attachment has none.
    virtual AttachmentDownloadTask selectAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) = 0;
    virtual QList<AttachmentDownloadTask> selectAllAttachmentDownloadTasks() = 0;
};
