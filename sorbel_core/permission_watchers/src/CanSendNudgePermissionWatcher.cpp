/*
 * Maps one field of the requester's effective room permissions to an answer, evaluated on
 * construction.
 */
#include "CanSendNudgePermissionWatcher.h"

#include "PermissionsResolver.h"

CanSendNudgePermissionWatcher::CanSendNudgePermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *CanSendNudgePermissionWatcher::clone(QObject *parent) const
{
    return new CanSendNudgePermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission CanSendNudgePermissionWatcher::determinePermission() const
{
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, m_roomId, m_engine);
    // Only Granted allows the nudge. The room itself isn't looked up here, nor is its type
    // checked.
    return Permission(permissions.m_canSendNudge == PermissionState::Granted, QString());
}
