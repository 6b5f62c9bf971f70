#pragma once

#include "CreatePublicRoomPermissionWatcher.h"

// Whether the requester may clone a public room: the room must exist and be public, the
// requester must be its member, and then the right to create a public room decides.
class ClonePublicRoomPermissionWatcher : public CreatePublicRoomPermissionWatcher
{
    Q_OBJECT

public:
    ClonePublicRoomPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
};
