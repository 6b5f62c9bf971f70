/*
 * Judges leaving a room by its existence and type, then by the requester's standing, and last by
 * the room's own setting. Membership is not checked here, so a permission doesn't show that the
 * requester is in the room.
 */
#include "CanUserSelfRemoveFromRoomPermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "Room.h"
#include "RoomEngine.h"

CanUserSelfRemoveFromRoomPermissionWatcher::CanUserSelfRemoveFromRoomPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *CanUserSelfRemoveFromRoomPermissionWatcher::clone(QObject *parent) const
{
    return new CanUserSelfRemoveFromRoomPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission CanUserSelfRemoveFromRoomPermissionWatcher::determinePermission() const
{
    const Room room = m_engine->roomEngine()->roomByRoomId(m_roomId);
    if (room.isNull())
        return Permission(false, EngineErrorText::roomNotFoundByRoomId(m_roomId));
    if (room.roomType() != RoomType::Public)
        return Permission(false, QStringLiteral("Only RoomType::Public is allowed"));
    // Either role overrides the room's setting, but not the two checks above, which bind
    // moderators and administrators as well.
    if (isRoomModerator(m_roomId) || isRequesterActiveAdmin())
        return Permission(true, QString());
    return Permission(room.properties().m_canUserSelfRemoveFromThisRoom, QString());
}
