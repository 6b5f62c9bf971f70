/*
 * Judges joining by the room first and the requester second: existence, type, administrator
 * status, then the room's own setting. A refusal over the room has a text, one by the setting has
 * none.
 */
#include "CanUserSelfAddToRoomPermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "Room.h"
#include "RoomEngine.h"

CanUserSelfAddToRoomPermissionWatcher::CanUserSelfAddToRoomPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *CanUserSelfAddToRoomPermissionWatcher::clone(QObject *parent) const
{
    return new CanUserSelfAddToRoomPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission CanUserSelfAddToRoomPermissionWatcher::determinePermission() const
{
    const Room room = m_engine->roomEngine()->roomByRoomId(m_roomId);
    if (room.isNull())
        return Permission(false, EngineErrorText::roomNotFoundByRoomId(m_roomId));
    if (room.roomType() != RoomType::Public)
        return Permission(false, QStringLiteral("Only RoomType::Public is allowed"));
    // Placed after the room checks, so an administrator too is refused for a missing or non-public
    // room, but is not bound by the setting below.
    if (isRequesterActiveAdmin())
        return Permission(true, QString());
    return Permission(room.properties().m_canUserSelfAddToThisRoom, QString());
}
