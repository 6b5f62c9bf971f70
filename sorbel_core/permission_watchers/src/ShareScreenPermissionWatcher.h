#pragma once

#include "PermissionWatcher.h"

// Whether the requester may share the screen in the room. Decided by the
// requester's effective permissions in the room alone; a denial carries no explanation.
class ShareScreenPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    ShareScreenPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
};
