/*
 * Tags the event with its type and keeps the reader's user id.
 */
#include "TextMessagesMarkedAsReadEngineEvent.h"

TextMessagesMarkedAsReadEngineEvent::TextMessagesMarkedAsReadEngineEvent(qint64 readerUserId)
    : EngineEvent(EngineEventType::TextMessagesMarkedAsReadEngineEvent)
    , m_readerUserId(readerUserId)
{ }
