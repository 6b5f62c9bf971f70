/*
 * Carries only the new room's id; a listener that needs more has to look the room up.
 */
#pragma once

#include "EngineEvent.h"

#include <QtGlobal>

// Announces a new room.
class RoomCreatedEngineEvent : public EngineEvent
{
public:
    explicit RoomCreatedEngineEvent(qint64 roomId);

    QString toString() const override;

    qint64 roomId() const { return m_roomId; }

private:
    qint64 m_roomId;
};
