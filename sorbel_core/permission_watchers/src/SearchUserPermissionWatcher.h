#pragma once

#include "PermissionWatcher.h"

// Whether the requester may search users: only one who may create a private or a public room.
class SearchUserPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    SearchUserPermissionWatcher(qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;
};
