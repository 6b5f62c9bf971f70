#pragma once

#include "Attachment.h"
#include "EngineEvent.h"

// Announces a changed attachment record, with its stored value before the change.
class AttachmentUpdatedEngineEvent : public EngineEvent
{
public:
    AttachmentUpdatedEngineEvent(const Attachment &attachment, const Attachment &oldAttachment);

    const Attachment &attachment() const { return m_attachment; }
    const Attachment &oldAttachment() const { return m_oldAttachment; }

private:
    Attachment m_attachment;
    Attachment m_oldAttachment;
};
