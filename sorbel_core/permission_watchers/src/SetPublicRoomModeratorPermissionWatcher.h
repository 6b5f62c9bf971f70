#pragma once

#include "PermissionWatcher.h"

// Whether the requester may make the target member of a public room a moderator or take the
// role away: a member of the room who moderates it or is an administrator, only when the role
// actually changes, and never so that the room is left without a moderator.
class SetPublicRoomModeratorPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    SetPublicRoomModeratorPermissionWatcher(qint64 roomId, qint64 targetUserId, bool isModerator,
        qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }
    qint64 targetUserId() const { return m_targetUserId; }
    bool isModerator() const { return m_isModerator; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
    qint64 m_targetUserId = 0;
    bool m_isModerator = false;
};
