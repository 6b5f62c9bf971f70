/*
 * Carries just the user id; it prints in the base form, as UserCreatedEngineEvent[].
 */
#pragma once

#include "EngineEvent.h"

#include <QtGlobal>

// Announces a new user account.
class UserCreatedEngineEvent : public EngineEvent
{
public:
    explicit UserCreatedEngineEvent(qint64 userId);

    qint64 userId() const { return m_userId; }

private:
    qint64 m_userId;
};
