/*
 * Stores the two ids and tags the event as a deletion.
 */
#include "AttachmentDeletedEngineEvent.h"

// Both ids are qint64, so arguments in the wrong order would still compile.
AttachmentDeletedEngineEvent::AttachmentDeletedEngineEvent(qint64 attachmentId, qint64 textMessageId)
    : EngineEvent(EngineEventType::AttachmentDeletedEngineEvent)
    , m_attachmentId(attachmentId)
    , m_textMessageId(textMessageId)
{ }
