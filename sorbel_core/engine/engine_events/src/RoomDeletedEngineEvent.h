#pragma once

#include "EngineEvent.h"
#include "FlatSet.h"

#include <QtGlobal>

// Announces a deleted room, with the attachments removed with its messages and the users who
// were its members.
class RoomDeletedEngineEvent : public EngineEvent
{
public:
    RoomDeletedEngineEvent(
        qint64 roomId, const FlatSet<qint64> &deletedAttachmentIds, const FlatSet<qint64> &usersToNotify);

    QString toString() const override;

    qint64 roomId() const { return m_roomId; }
    const FlatSet<qint64> &deletedAttachmentIds() const { return m_deletedAttachmentIds; }
    const FlatSet<qint64> &usersToNotify() const { return m_usersToNotify; }

private:
    qint64 m_roomId;
    FlatSet<qint64> m_deletedAttachmentIds;
    FlatSet<qint64> m_usersToNotify;
};
