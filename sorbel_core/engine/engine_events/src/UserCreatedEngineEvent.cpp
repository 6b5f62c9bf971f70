/*
 * Tags the event with its type and stores the user id.
 */
#include "UserCreatedEngineEvent.h"

UserCreatedEngineEvent::UserCreatedEngineEvent(qint64 userId)
    : EngineEvent(EngineEventType::UserCreatedEngineEvent)
    , m_userId(userId)
{ }
