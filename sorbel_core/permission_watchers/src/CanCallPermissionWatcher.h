#pragma once

#include "PermissionWatcher.h"

// Whether the requester may start or accept a call in a room: he must be allowed to listen
// and to talk there, and in a private room so must every other member. Denials carry no
// explanation.
class CanCallPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    CanCallPermissionWatcher(
        qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 roomId() const { return m_roomId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_roomId = 0;
};
