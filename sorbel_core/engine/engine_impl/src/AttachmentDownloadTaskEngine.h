#pragma once

#include "AttachmentDownloadTask.h"
#include "FlatSet.h"

#include <QList>
#include <QObject>
#include <QtGlobal>

// The download jobs of attachment files, at most one per attachment.
// Reached through Engine; only the engine creates the implementation.
class AttachmentDownloadTaskEngine : public QObject
{
public:
    explicit AttachmentDownloadTaskEngine(QObject *parent)
        : QObject(parent)
    { }

    virtual void createAttachmentDownloadTask(const AttachmentDownloadTask &task) = 0;
    virtual void updateAttachmentDownloadTask(const AttachmentDownloadTask &task) = 0;
    virtual void deleteAttachmentDownloadTaskByAttachmentId(qint64 attachmentId) = 0;
    // Deletes the tasks of those attachments that have one.
    virtual void deleteAttachmentDownloadTasksByAttachmentIds(const FlatSet<qint64> &attachmentIds) = 0;
    virtual AttachmentDownloadTask attachmentDownloadTaskByAttachmentId(qint64 attachmentId) = 0;
    virtual QList<AttachmentDownloadTask> allAttachmentDownloadTasks() = 0;
    // Deletes the completed tasks whose file is gone or no longer matches its attachment.
    virtual void deleteDanglingAttachmentDownloadTasks() = 0;
};
