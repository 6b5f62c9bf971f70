/*
 * Passes its type to the base and keeps a copy of the message.
 */
#include "TextMessageDeletedEngineEvent.h"

TextMessageDeletedEngineEvent::TextMessageDeletedEngineEvent(const TextMessage &deletedTextMessage)
    : EngineEvent(EngineEventType::TextMessageDeletedEngineEvent)
    , m_deletedTextMessage(deletedTextMessage)
{ }
