#pragma once

#include "PermissionWatcher.h"

// Whether the requester may send a nudge into the room. Decided by the
// requester's effective permissions in the room alone; a denial carries no explanation.
class CanSendNudgePermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    CanSendNudgePermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
};
