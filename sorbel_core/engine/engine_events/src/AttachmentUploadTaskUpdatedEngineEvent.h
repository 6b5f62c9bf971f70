/*
 * Carries both states of an upload task, so a listener can work out the change from the event
 * alone.
 */
#pragma once

#include "AttachmentUploadTask.h"
#include "EngineEvent.h"

// Announces a replaced upload task, with the task it replaced.
class AttachmentUploadTaskUpdatedEngineEvent : public EngineEvent
{
public:
    AttachmentUploadTaskUpdatedEngineEvent(const AttachmentUploadTask &attachmentUploadTask,
        const AttachmentUploadTask &oldAttachmentUploadTask);

    QString toString() const override;

    const AttachmentUploadTask &attachmentUploadTask() const { return m_attachmentUploadTask; }
    // Refers to a member of the event, so a listener that needs the old task later has to copy it.
    const AttachmentUploadTask &oldAttachmentUploadTask() const { return m_oldAttachmentUploadTask; }

private:
    AttachmentUploadTask m_attachmentUploadTask;
    AttachmentUploadTask m_oldAttachmentUploadTask;
};
