#pragma once

#include "PermissionWatcher.h"

// Whether the requester may create a public room: the global right to do so decides.
class CreatePublicRoomPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    CreatePublicRoomPermissionWatcher(qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;
};
