#pragma once

#include "EngineEvent.h"
#include "TextMessage.h"

// Announces a deleted text message, as it was read just before its deletion.
class TextMessageDeletedEngineEvent : public EngineEvent
{
public:
    explicit TextMessageDeletedEngineEvent(const TextMessage &deletedTextMessage);

    const TextMessage &deletedTextMessage() const { return m_deletedTextMessage; }

private:
    TextMessage m_deletedTextMessage;
};
