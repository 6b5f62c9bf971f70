#pragma once

#include "PermissionWatcher.h"

// Whether the requester may change the profile (fields or picture) of the target user: the user himself or an
// active administrator, unless the user is missing or being deleted.
class UpdateUserProfilePermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    UpdateUserProfilePermissionWatcher(
        qint64 targetUserId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 targetUserId() const { return m_targetUserId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_targetUserId = 0;
};
