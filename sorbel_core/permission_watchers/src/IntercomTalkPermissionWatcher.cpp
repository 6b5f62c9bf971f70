/*
 * Answers whether the requester may talk on a room's intercom; the base class keeps the answer and
 * refreshes it when the engine reports an event.
 */
#include "IntercomTalkPermissionWatcher.h"

#include "PermissionsResolver.h"

IntercomTalkPermissionWatcher::IntercomTalkPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *IntercomTalkPermissionWatcher::clone(QObject *parent) const
{
    return new IntercomTalkPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission IntercomTalkPermissionWatcher::determinePermission() const
{
    // Asked for again on each call, so the next update can pick up changed room permissions.
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, m_roomId, m_engine);
    return Permission(permissions.m_canIntercomTalk == PermissionState::Granted, QString());
}
