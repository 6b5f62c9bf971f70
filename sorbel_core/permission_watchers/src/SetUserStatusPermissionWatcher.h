#pragma once

#include "PermissionWatcher.h"
#include "UserStatus.h"

#include <QList>

// Whether the requester may move the target user to a new status: only an active
// administrator, never for himself, only from one of the allowed current statuses and only by
// a transition that the status allows.
class SetUserStatusPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    SetUserStatusPermissionWatcher(qint64 targetUserId, const QList<UserStatus> &allowedCurrentStatuses,
        const UserStatus &newStatus, qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 targetUserId() const { return m_targetUserId; }
    const QList<UserStatus> &allowedCurrentStatuses() const { return m_allowedCurrentStatuses; }
    const UserStatus &newStatus() const { return m_newStatus; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_targetUserId = 0;
    QList<UserStatus> m_allowedCurrentStatuses;
    UserStatus m_newStatus;
};
