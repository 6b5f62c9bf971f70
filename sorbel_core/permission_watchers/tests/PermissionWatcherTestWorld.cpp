/*
 * Stores users, rooms and memberships and builds uniform permission layers for the tests derived
 * from this class. The three put helpers insert or replace, so a test calls one again with the
 * same ids to change a fact. A table letter becomes a whole layer by passing the result of stateOf
 * to globalAll or roomAll.
 */
#include "PermissionWatcherTestWorld.h"

#include "Room.h"
#include "RoomDao.h"
#include "RoomProperties.h"
#include "User.h"
#include "UserDao.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationDao.h"
#include "UserToRoomRelationProperties.h"

void PermissionWatcherTestWorld::putUser(
    qint64 userId, bool isAdmin, const UserStatus &status, const UserProperties &properties)
{
    // Name and hash are fillers, with user 3 stored as "user3".
    storage()->userDao()->insertOrReplaceUser(User(userId, QStringLiteral("user%1").arg(userId),
        QStringLiteral("hash"), status, isAdmin, properties, 1000, 1000));
}

void PermissionWatcherTestWorld::putRoom(
    qint64 roomId, RoomType roomType, const RoomPermissions &specificPermissions)
{
    RoomProperties properties;
    properties.m_specificRoomPermissions = specificPermissions;
    storage()->roomDao()->insertOrReplaceRoom(
        Room(roomId, roomType, QStringLiteral("room%1").arg(roomId), properties, 1000, 1000));
}

void PermissionWatcherTestWorld::putMember(
    qint64 userId, qint64 roomId, bool isModerator, const RoomPermissions &personalPermissions)
{
    // Only these two fields are set and the rest keep their defaults; a second call for the same
    // pair replaces the properties, it does not merge them.
    UserToRoomRelationProperties properties;
    properties.m_isModerator = isModerator;
    properties.m_personalRoomPermissions = personalPermissions;
    storage()->userToRoomRelationDao()->insertOrReplaceUserToRoomRelation(
        UserToRoomRelation(userId, roomId, properties));
}

GlobalPermissions PermissionWatcherTestWorld::globalAll(const PermissionState &state)
{
    GlobalPermissions permissions;
    // Counting up to ItemCount also covers items added later.
    for (int index = 0; index < GlobalPermissions::ItemCount; ++index)
        permissions.item(index) = state;
    return permissions;
}

RoomPermissions PermissionWatcherTestWorld::roomAll(const PermissionState &state)
{
    RoomPermissions permissions;
    for (int index = 0; index < RoomPermissions::ItemCount; ++index)
        permissions.item(index) = state;
    return permissions;
}

PermissionState PermissionWatcherTestWorld::stateOf(char letter)
{
    switch (letter) {
    case 'D':
        return PermissionState::Denied;
    case 'G':
        return PermissionState::Granted;
    // 'I' lands here, and so does a mistyped letter: stateOf('X') gives Inherited without an
    // error.
    default:
        return PermissionState::Inherited;
    }
}
