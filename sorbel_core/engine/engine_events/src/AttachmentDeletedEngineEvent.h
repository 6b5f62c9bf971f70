#pragma once

#include "EngineEvent.h"

#include <QtGlobal>

// Announces a deleted attachment record and the text message it belonged to; the attachment
// file store removes the file when it sees it.
class AttachmentDeletedEngineEvent : public EngineEvent
{
public:
    AttachmentDeletedEngineEvent(qint64 attachmentId, qint64 textMessageId);

    qint64 attachmentId() const { return m_attachmentId; }
    qint64 textMessageId() const { return m_textMessageId; }

private:
    qint64 m_attachmentId;
    qint64 m_textMessageId;
};
