/*
 * Pairs an upload task with its attachment, so a listener gets both from one event.
 */
#pragma once

#include "Attachment.h"
#include "AttachmentUploadTask.h"
#include "EngineEvent.h"

// Announces a new upload task and the attachment it serves.
class AttachmentUploadTaskCreatedEngineEvent : public EngineEvent
{
public:
    AttachmentUploadTaskCreatedEngineEvent(
        const AttachmentUploadTask &attachmentUploadTask, const Attachment &attachment);

    QString toString() const override;

    const AttachmentUploadTask &attachmentUploadTask() const { return m_attachmentUploadTask; }
    const Attachment &attachment() const { return m_attachment; }

private:
    // Both are held as objects rather than references, so the accessors return something that
    // lives as long as the event does.
    AttachmentUploadTask m_attachmentUploadTask;
    Attachment m_attachment;
};
