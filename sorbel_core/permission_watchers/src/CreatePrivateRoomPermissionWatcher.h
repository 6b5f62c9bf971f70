#pragma once

#include "PermissionWatcher.h"

// Whether the requester may open a private room with the peer: never with himself, only with
// the global right to create private rooms, and only while the two have no private room yet.
// A peer of -1 stands for no particular peer and is granted on the right alone.
class CreatePrivateRoomPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    CreatePrivateRoomPermissionWatcher(
        qint64 peerUserId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 peerUserId() const { return m_peerUserId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_peerUserId = 0;
};
