/*
 * Answers a question about one user and one public room by first asking two narrower watchers
 * about the requester, then looking up the user, the room and the membership through the engine.
 * The checks run in a fixed order and the first that fails gives the denial and its text, so a
 * requester without rights learns nothing about the user or the room. The watcher evaluates itself
 * on construction, and a clone evaluates afresh.
 */
#include "AddUserToPublicRoomPermissionWatcher.h"

#include "CanUserSelfAddToRoomPermissionWatcher.h"
#include "Engine.h"
#include "ModeratePublicRoomPermissionWatcher.h"
#include "Room.h"
#include "RoomEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

AddUserToPublicRoomPermissionWatcher::AddUserToPublicRoomPermissionWatcher(
    qint64 userId, qint64 roomId, bool skipUserCheck, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_userId(userId)
    , m_roomId(roomId)
    , m_skipUserCheck(skipUserCheck)
{
    // Stays last, because the evaluation reads the members set above.
    updatePermission();
}

PermissionWatcher *AddUserToPublicRoomPermissionWatcher::clone(QObject *parent) const
{
    return new AddUserToPublicRoomPermissionWatcher(
        m_userId, m_roomId, m_skipUserCheck, m_requesterUserId, m_engine, parent);
}

Permission AddUserToPublicRoomPermissionWatcher::determinePermission() const
{
    // Both helpers live on the stack without a parent and have their answers ready once
    // constructed.
    const ModeratePublicRoomPermissionWatcher moderate(m_roomId, m_requesterUserId, m_engine);
    const CanUserSelfAddToRoomPermissionWatcher selfAdd(m_roomId, m_requesterUserId, m_engine);
    // Joining by oneself opens the door for others as well.
    if (moderate.permission().isDenied() && selfAdd.permission().isDenied())
        return Permission(false, QString());
    // The flag is tested first, so a skipped check costs no user lookup.
    if (!m_skipUserCheck && m_engine->userEngine()->userByUserId(m_userId).isNull())
        return Permission(false, QStringLiteral("User is not exists"));
    const Room room = m_engine->roomEngine()->roomByRoomId(m_roomId);
    if (room.isNull())
        return Permission(false, QStringLiteral("Room is not exists"));
    if (room.roomType() != RoomType::Public)
        return Permission(false, QStringLiteral("RoomType is not Public"));
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(m_userId, m_roomId);
    if (!relation.isNull())
        return Permission(false, QStringLiteral("User is already in Room"));
    return Permission(true, QString());
}
