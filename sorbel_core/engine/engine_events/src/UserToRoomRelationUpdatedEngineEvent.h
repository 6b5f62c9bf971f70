/*
 * Identifies a membership by user id and room id; a receiver gets no setting values from the event
 * itself.
 */
#pragma once

#include "EngineEvent.h"

#include <QtGlobal>

// Announces changed settings of a membership.
class UserToRoomRelationUpdatedEngineEvent : public EngineEvent
{
public:
    UserToRoomRelationUpdatedEngineEvent(qint64 userId, qint64 roomId);

    QString toString() const override;

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }

private:
    qint64 m_userId;
    qint64 m_roomId;
};
