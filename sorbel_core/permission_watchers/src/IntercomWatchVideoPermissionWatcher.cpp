/*
 * Answers whether the requester may watch video in a room's intercom, going by the right to watch
 * alone and not by the one to stream.
 */
#include "IntercomWatchVideoPermissionWatcher.h"

#include "PermissionsResolver.h"

IntercomWatchVideoPermissionWatcher::IntercomWatchVideoPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *IntercomWatchVideoPermissionWatcher::clone(QObject *parent) const
{
    // The copy works out its own answer in its constructor rather than taking over the stored one.
    return new IntercomWatchVideoPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission IntercomWatchVideoPermissionWatcher::determinePermission() const
{
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, m_roomId, m_engine);
    return Permission(permissions.m_canIntercomWatchVideo == PermissionState::Granted, QString());
}
