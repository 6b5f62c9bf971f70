#pragma once

#include "PermissionWatcher.h"

// Whether the requester may delete a room or clear its chat history: an active user who is an
// administrator (member or not), any member of a private room, or a moderator of a public room.
class DeleteRoomPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    DeleteRoomPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
};
