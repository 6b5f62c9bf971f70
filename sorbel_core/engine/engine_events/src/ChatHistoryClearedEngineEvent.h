#pragma once

#include "EngineEvent.h"
#include "FlatSet.h"

#include <QtGlobal>

// Announces that part of a room's history was removed, with the attachments removed with it and
// the room's members.
class ChatHistoryClearedEngineEvent : public EngineEvent
{
public:
    ChatHistoryClearedEngineEvent(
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
