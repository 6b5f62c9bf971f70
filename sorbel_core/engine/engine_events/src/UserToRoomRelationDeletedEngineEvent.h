#pragma once

#include "EngineEvent.h"
#include "FlatSet.h"

#include <QtGlobal>

// Announces a removed membership, with the users whose clients must learn of it.
class UserToRoomRelationDeletedEngineEvent : public EngineEvent
{
public:
    UserToRoomRelationDeletedEngineEvent(qint64 userId, qint64 roomId, const FlatSet<qint64> &usersToNotify);

    QString toString() const override;

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }
    const FlatSet<qint64> &usersToNotify() const { return m_usersToNotify; }

private:
    qint64 m_userId;
    qint64 m_roomId;
    FlatSet<qint64> m_usersToNotify;
};
