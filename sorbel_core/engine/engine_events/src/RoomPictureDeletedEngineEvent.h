#pragma once

#include "EngineEvent.h"

#include <QtGlobal>

// Announces the deletion of a room's picture.
class RoomPictureDeletedEngineEvent : public EngineEvent
{
public:
    explicit RoomPictureDeletedEngineEvent(qint64 roomId);

    QString toString() const override;

    qint64 roomId() const { return m_roomId; }

private:
    qint64 m_roomId;
};
