#pragma once

#include "EngineEvent.h"
#include "TextMessageSet.h"

#include <QtGlobal>

// Announces stored text messages; the flag is false for what a bulk create-or-update stored.
class TextMessagesCreatedEngineEvent : public EngineEvent
{
public:
    TextMessagesCreatedEngineEvent(const TextMessageSet &textMessages, bool isNewlyCreated);

    QString toString() const override;

    const TextMessageSet &textMessages() const { return m_textMessages; }
    bool isNewlyCreated() const { return m_isNewlyCreated; }

private:
    TextMessageSet m_textMessages;
    bool m_isNewlyCreated;
};
