#pragma once

#include "PermissionWatcher.h"

// Whether the requester may add the user to a public room: whoever may moderate the room, or
// may join it by himself, may add any user who exists (unless the check of the user is
// skipped) and is not a member yet.
class AddUserToPublicRoomPermissionWatcher : public PermissionWatcher
{
    Q_OBJECT

public:
    AddUserToPublicRoomPermissionWatcher(qint64 userId, qint64 roomId, bool skipUserCheck,
        qint64 requesterUserId, Engine *engine, QObject *parent = nullptr);

    qint64 userId() const { return m_userId; }
    qint64 roomId() const { return m_roomId; }
    bool skipUserCheck() const { return m_skipUserCheck; }

    PermissionWatcher *clone(QObject *parent) const override;
    Permission determinePermission() const override;

private:
    qint64 m_userId = 0;
    qint64 m_roomId = 0;
    bool m_skipUserCheck = false;
};
