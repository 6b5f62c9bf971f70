/*
 * Carries both states of a download task, so a listener can compare them without having kept the
 * earlier one itself.
 */
#pragma once

#include "AttachmentDownloadTask.h"
#include "EngineEvent.h"

// Announces a replaced download task, with the task it replaced.
class AttachmentDownloadTaskUpdatedEngineEvent : public EngineEvent
{
public:
    AttachmentDownloadTaskUpdatedEngineEvent(const AttachmentDownloadTask &attachmentDownloadTask,
        const AttachmentDownloadTask &oldAttachmentDownloadTask);

    QString toString() const override;

    const AttachmentDownloadTask &attachmentDownloadTask() const { return m_attachmentDownloadTask; }
    // Refers to the event's own copy of the replaced task and must not be used after the event is
    // destroyed.
    const AttachmentDownloadTask &oldAttachmentDownloadTask() const { return m_oldAttachmentDownloadTask; }

private:
    AttachmentDownloadTask m_attachmentDownloadTask;
    AttachmentDownloadTask m_oldAttachmentDownloadTask;
};
