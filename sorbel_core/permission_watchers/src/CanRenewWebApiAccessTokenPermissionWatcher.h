#pragma once

#include "PermissionWatcher.h"

// Whether the requester may renew the web API access token of the target user: an active administrator for
// anyone, a user for himself when his effective global permissions grant it.
class CanRenewWebApiAccessTokenPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    CanRenewWebApiAccessTokenPermissionWatcher(
        qint64 targetUserId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 targetUserId() const { return m_targetUserId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_targetUserId = 0;
};
