#pragma once

#include "PermissionWatcher.h"

// Whether the requester may change a public room's name, picture, permissions and membership
// settings: an active member of the room who moderates it or is an administrator.
class ModeratePublicRoomPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    ModeratePublicRoomPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
};
