/*
 * Carries only the room's id, with neither the old nor the new values.
 */
#pragma once

#include "EngineEvent.h"

#include <QtGlobal>

// Announces a changed room.
class RoomUpdatedEngineEvent : public EngineEvent
{
public:
    explicit RoomUpdatedEngineEvent(qint64 roomId);

    QString toString() const override;

    qint64 roomId() const { return m_roomId; }

private:
    qint64 m_roomId;
};
