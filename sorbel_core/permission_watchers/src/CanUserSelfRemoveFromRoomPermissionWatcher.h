#pragma once

#include "PermissionWatcher.h"

// Whether the requester may leave a public room by himself: a moderator of the room or an
// administrator always, anybody else when the room allows it.
class CanUserSelfRemoveFromRoomPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    CanUserSelfRemoveFromRoomPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
};
