#pragma once

#include "EngineEvent.h"
#include "TextMessageSet.h"

// Announces changed text messages, with their stored values before the change.
class TextMessagesUpdatedEngineEvent : public EngineEvent
{
public:
    TextMessagesUpdatedEngineEvent(const TextMessageSet &textMessages, const TextMessageSet &oldTextMessages);

    QString toString() const override;

    const TextMessageSet &textMessages() const { return m_textMessages; }
    const TextMessageSet &oldTextMessages() const { return m_oldTextMessages; }

private:
    TextMessageSet m_textMessages;
    TextMessageSet m_oldTextMessages;
};
