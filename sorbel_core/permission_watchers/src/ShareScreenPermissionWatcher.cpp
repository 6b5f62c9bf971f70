/*
 * Answers whether a user may share the screen in one room by resolving the user's effective room
 * permissions each time the answer is worked out.
 */
#include "ShareScreenPermissionWatcher.h"

#include "PermissionsResolver.h"

ShareScreenPermissionWatcher::ShareScreenPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *ShareScreenPermissionWatcher::clone(QObject *parent) const
{
    return new ShareScreenPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission ShareScreenPermissionWatcher::determinePermission() const
{
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, m_roomId, m_engine);
    // Compared with Granted and not with Denied, so that a state that is neither still refuses.
    return Permission(permissions.m_canShareScreen == PermissionState::Granted, QString());
}
