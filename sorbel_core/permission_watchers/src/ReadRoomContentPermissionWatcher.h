#pragma once

#include "PermissionWatcher.h"

// Whether the requester may read a room's messages and attachment pages: members only, an
// administrator included.
class ReadRoomContentPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    ReadRoomContentPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
};
