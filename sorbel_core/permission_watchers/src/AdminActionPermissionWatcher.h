#pragma once

#include "PermissionWatcher.h"

// Whether the requester may carry out a server administration request: only an active administrator may.
class AdminActionPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    AdminActionPermissionWatcher(qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;
};
