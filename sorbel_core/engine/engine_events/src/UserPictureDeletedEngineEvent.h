#pragma once

#include "EngineEvent.h"

#include <QtGlobal>

// Announces the deletion of a user's picture.
class UserPictureDeletedEngineEvent : public EngineEvent
{
public:
    explicit UserPictureDeletedEngineEvent(qint64 userId);

    QString toString() const override;

    qint64 userId() const { return m_userId; }

private:
    qint64 m_userId;
};
