#pragma once

#include "AttachmentUploadTask.h"
#include "FlatSet.h"

#include <QList>
#include <QObject>
#include <QtGlobal>

// The upload jobs of attachment files, at most one per attachment.
// Reached through Engine; only the engine creates the implementation.
class AttachmentUploadTaskEngine : public QObject
{
public:
    explicit AttachmentUploadTaskEngine(QObject *parent)
        : QObject(parent)
    { }

    virtual void createAttachmentUploadTask(const AttachmentUploadTask &task) = 0;
    virtual void updateAttachmentUploadTask(const AttachmentUploadTask &task) = 0;
    virtual void deleteAttachmentUploadTaskByAttachmentId(qint64 attachmentId) = 0;
    // Deletes the tasks of those attachments that have one.
    virtual void deleteAttachmentUploadTasksByAttachmentIds(const FlatSet<qint64> &attachmentIds) = 0;
    virtual AttachmentUploadTask attachmentUploadTaskByAttachmentId(qint64 attachmentId) = 0;
    virtual QList<AttachmentUploadTask> allAttachmentUploadTasks() = 0;
};
