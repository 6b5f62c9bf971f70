/*
 * Pairs a download task with its attachment, so a listener gets both from one event.
 */
#pragma once

#include "Attachment.h"
#include "AttachmentDownloadTask.h"
#include "EngineEvent.h"

// Announces a new download task and the attachment it serves.
class AttachmentDownloadTaskCreatedEngineEvent : public EngineEvent
{
public:
    AttachmentDownloadTaskCreatedEngineEvent(
        const AttachmentDownloadTask &attachmentDownloadTask, const Attachment &attachment);

    QString toString() const override;

    // Both accessors return references into the event, so they are valid only as long as the event
    // is; copy the object to keep it longer.
    const AttachmentDownloadTask &attachmentDownloadTask() const { return m_attachmentDownloadTask; }
    const Attachment &attachment() const { return m_attachment; }

private:
    AttachmentDownloadTask m_attachmentDownloadTask;
    Attachment m_attachment;
};
