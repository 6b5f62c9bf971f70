#pragma once

#include "PermissionWatcher.h"

// Whether the requester may set the password of the target user: an active administrator for anyone; a user
// for himself when he is forced to change it or his effective global permissions do not deny it.
class SetUserPasswordPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    SetUserPasswordPermissionWatcher(
        qint64 targetUserId, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 targetUserId() const { return m_targetUserId; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_targetUserId = 0;
};
