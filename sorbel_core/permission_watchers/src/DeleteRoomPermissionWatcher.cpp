/*
 * Decides whether the requester may delete a room. The checks go from the general to the
 * particular: the account must exist and be active, the room must exist, then an administrator
 * passes, and others need a membership in the room and a fitting room type.
 */
#include "DeleteRoomPermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "Room.h"
#include "RoomEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

DeleteRoomPermissionWatcher::DeleteRoomPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *DeleteRoomPermissionWatcher::clone(QObject *parent) const
{
    return new DeleteRoomPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission DeleteRoomPermissionWatcher::determinePermission() const
{
    const User requester = m_engine->userEngine()->userByUserId(m_requesterUserId);
    if (requester.isNull())
        return Permission(false, EngineErrorText::userNotFoundByUserId(m_requesterUserId));
    // Stands before the role checks, so an inactive administrator, member or moderator is denied
    // too.
    if (requester.status() != UserStatus::Active)
        return Permission(false, QStringLiteral("UserStatus must be active."));
    // Looked up before the administrator check, so that even an administrator is denied for a room
    // that is not found.
    const Room room = m_engine->roomEngine()->roomByRoomId(m_roomId);
    if (room.isNull())
        return Permission(false, EngineErrorText::roomNotFoundByRoomId(m_roomId));
    // An administrator need not be a member.
    if (isActiveAdmin(requester))
        return Permission(true, QString());
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
            m_requesterUserId, m_roomId);
    if (relation.isNull())
        return Permission(false, EngineErrorText::userToRoomRelationNotFound(m_requesterUserId, m_roomId));
    // Membership is enough here; the moderator flag is not consulted for a private room.
    if (room.roomType() == RoomType::Private)
        return Permission(true, QString());
    if (room.roomType() == RoomType::Public && relation.properties().m_isModerator)
        return Permission(true, QString());
    return Permission(false, QStringLiteral("Unhandled RoomType:") + room.roomType().name());
}
