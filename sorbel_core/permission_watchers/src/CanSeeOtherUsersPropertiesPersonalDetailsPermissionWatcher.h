#pragma once

#include "PermissionWatcher.h"

// Whether the requester may see other users' personal details: unless the effective global permissions deny
// it.
class CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    CanSeeOtherUsersPropertiesPersonalDetailsPermissionWatcher(
        qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;
};
