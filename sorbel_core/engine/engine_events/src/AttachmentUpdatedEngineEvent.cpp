/*
 * Builds the event from two attachments of the same type, the new one first and the old one
 * second.
 */
#include "AttachmentUpdatedEngineEvent.h"

AttachmentUpdatedEngineEvent::AttachmentUpdatedEngineEvent(
    const Attachment &attachment, const Attachment &oldAttachment)
    : EngineEvent(EngineEventType::AttachmentUpdatedEngineEvent)
    , m_attachment(attachment)
    , m_oldAttachment(oldAttachment)
{ }
