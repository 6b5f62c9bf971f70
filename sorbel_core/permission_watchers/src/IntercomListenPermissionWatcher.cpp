/*
 * Answers whether the requester may listen to a room's intercom, worked out from the effective
 * room permissions at construction and again on engine events.
 */
#include "IntercomListenPermissionWatcher.h"

#include "PermissionsResolver.h"

IntercomListenPermissionWatcher::IntercomListenPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    // Runs in the body, once m_roomId is set, because determinePermission() reads it.
    updatePermission();
}

PermissionWatcher *IntercomListenPermissionWatcher::clone(QObject *parent) const
{
    return new IntercomListenPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission IntercomListenPermissionWatcher::determinePermission() const
{
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, m_roomId, m_engine);
    return Permission(permissions.m_canIntercomListen == PermissionState::Granted, QString());
}
