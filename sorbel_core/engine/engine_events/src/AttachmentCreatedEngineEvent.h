/*
 * Hands one attachment and a flag to listeners through read-only accessors.
 */
#pragma once

#include "Attachment.h"
#include "EngineEvent.h"

#include <QtGlobal>

// Announces a stored attachment record.
class AttachmentCreatedEngineEvent : public EngineEvent
{
public:
    AttachmentCreatedEngineEvent(const Attachment &attachment, bool isNewlyCreated);

    const Attachment &attachment() const { return m_attachment; }
    bool isNewlyCreated() const { return m_isNewlyCreated; }

private:
    Attachment m_attachment;
    // Passed on exactly as the emitter gave it; nothing here derives it from the attachment.
    bool m_isNewlyCreated;
};
