#pragma once

#include "EngineEvent.h"

#include <QtGlobal>

// Announces a new or replaced room picture.
class RoomPictureUpdatedEngineEvent : public EngineEvent
{
public:
    explicit RoomPictureUpdatedEngineEvent(qint64 roomId);

    QString toString() const override;

    qint64 roomId() const { return m_roomId; }

private:
    qint64 m_roomId;
};
