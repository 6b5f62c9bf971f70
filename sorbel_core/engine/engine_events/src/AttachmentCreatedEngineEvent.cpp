/*
 * Builds the event from copies of its arguments and gives it the type tag that listeners switch
 * on.
 */
#include "AttachmentCreatedEngineEvent.h"

AttachmentCreatedEngineEvent::AttachmentCreatedEngineEvent(const Attachment &attachment, bool isNewlyCreated)
    : EngineEvent(EngineEventType::AttachmentCreatedEngineEvent)
    , m_attachment(attachment)
    , m_isNewlyCreated(isNewlyCreated)
{ }
