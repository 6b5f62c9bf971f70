#pragma once

#include "PermissionWatcher.h"

// Whether the requester may remove the user from a public room: removing somebody else needs
// the right to moderate the room, leaving it oneself needs the room's consent unless one
// moderates it; the last moderator never goes.
class RemoveUserFromPublicRoomPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    RemoveUserFromPublicRoomPermissionWatcher(
        qint64 userId, qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_userId = 0;
    qint64 m_roomId = 0;
};
