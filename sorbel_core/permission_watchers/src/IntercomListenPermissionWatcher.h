#pragma once

#include "PermissionWatcher.h"

// Whether the requester may listen to the room's intercom. Decided by the
// requester's effective permissions in the room alone; a denial carries no explanation.
class IntercomListenPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    IntercomListenPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
};
