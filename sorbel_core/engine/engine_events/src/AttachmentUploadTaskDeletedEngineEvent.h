#pragma once

#include "AttachmentUploadTask.h"
#include "EngineEvent.h"

// Announces a deleted upload task, as it was before the deletion.
class AttachmentUploadTaskDeletedEngineEvent : public EngineEvent
{
public:
    explicit AttachmentUploadTaskDeletedEngineEvent(const AttachmentUploadTask &deletedAttachmentUploadTask);

    QString toString() const override;

    const AttachmentUploadTask &deletedAttachmentUploadTask() const { return m_deletedAttachmentUploadTask; }

private:
    AttachmentUploadTask m_deletedAttachmentUploadTask;
};
