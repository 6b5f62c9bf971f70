#pragma once

#include "PermissionWatcher.h"

// Whether the requester may give or take the administrator role of the target user: only an
// active administrator, never for himself, and only when the role actually changes.
class SetUserAdminRolePermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    SetUserAdminRolePermissionWatcher(
        qint64 targetUserId, bool isAdmin, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 targetUserId() const { return m_targetUserId; }
    bool isAdmin() const { return m_isAdmin; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_targetUserId = 0;
    bool m_isAdmin = false;
};
