/*
 * Keeps copies of the account after and before the change.
 */
#include "UserUpdatedEngineEvent.h"

UserUpdatedEngineEvent::UserUpdatedEngineEvent(const User &user, const User &oldUser)
    : EngineEvent(EngineEventType::UserUpdatedEngineEvent)
    , m_user(user)
    , m_oldUser(oldUser)
{ }
