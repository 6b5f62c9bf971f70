#pragma once

#include "AttachmentDownloadTask.h"
#include "EngineEvent.h"

// Announces a deleted download task, as it was before the deletion.
class AttachmentDownloadTaskDeletedEngineEvent : public EngineEvent
{
public:
    explicit AttachmentDownloadTaskDeletedEngineEvent(
        const AttachmentDownloadTask &deletedAttachmentDownloadTask);

    QString toString() const override;

    const AttachmentDownloadTask &deletedAttachmentDownloadTask() const
    {
        return m_deletedAttachmentDownloadTask;
    }

private:
    AttachmentDownloadTask m_deletedAttachmentDownloadTask;
};
