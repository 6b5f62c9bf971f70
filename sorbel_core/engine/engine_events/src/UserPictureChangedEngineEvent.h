#pragma once

#include "EngineEvent.h"

#include <QtGlobal>

// Announces a new or replaced user picture.
class UserPictureChangedEngineEvent : public EngineEvent
{
public:
    explicit UserPictureChangedEngineEvent(qint64 userId);

    QString toString() const override;

    qint64 userId() const { return m_userId; }

private:
    qint64 m_userId;
};
