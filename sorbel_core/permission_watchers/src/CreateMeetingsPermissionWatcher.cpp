/*
 * Answers whether the requester may create meetings in a room, refusing discussions outright and
 * leaving the rest to the effective room permissions; CreateTextMessagePermissionWatcher asks it
 * for messages of type Meeting.
 */
#include "CreateMeetingsPermissionWatcher.h"

#include "PermissionsResolver.h"

CreateMeetingsPermissionWatcher::CreateMeetingsPermissionWatcher(
    qint64 roomId, bool inDiscussion, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
    , m_inDiscussion(inDiscussion)
{
    updatePermission();
}

PermissionWatcher *CreateMeetingsPermissionWatcher::clone(QObject *parent) const
{
    return new CreateMeetingsPermissionWatcher(m_roomId, m_inDiscussion, m_requesterUserId, m_engine, parent);
}

Permission CreateMeetingsPermissionWatcher::determinePermission() const
{
    // Tested first, so this denial keeps its explanation whatever the room permissions say; a
    // denial from the permissions has none.
    if (m_inDiscussion)
        return Permission(false, QStringLiteral("Creating meetings in discussion is forbidden"));
    const RoomPermissions permissions
        = PermissionsResolver::effectiveRoomPermissions(m_requesterUserId, m_roomId, m_engine);
    return Permission(permissions.m_canCreateMeetings == PermissionState::Granted, QString());
}
