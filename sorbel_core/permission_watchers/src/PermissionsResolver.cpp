/*
 * Turns the stored permission layers into sets of Granted and Denied items. Both entry points
 * first settle the cases that no layer can change, such as a missing or not Active user and an
 * administrator, and only then read the layers. What is still Inherited afterwards becomes Denied,
 * and the prerequisite rules run last because they react to Denied alone. Nothing is kept between
 * calls, so a result reflects the engine at the moment of the call.
 */
#include "PermissionsResolver.h"

#include "Engine.h"
#include "GlobalPermissionsLayers.h"
#include "Room.h"
#include "RoomEngine.h"
#include "RoomPermissionsLayers.h"
#include "ServerPropertyEngine.h"
#include "User.h"
#include "UserEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

#include <initializer_list>

GlobalPermissions PermissionsResolver::effectiveGlobalPermissions(qint64 userId, Engine *engine)
{
    const User user = engine->userEngine()->userByUserId(userId);
    if (user.isNull() || user.status() != UserStatus::Active)
        return GlobalPermissions::allDenied();
    // Stands after the status test, so that an administrator who is not Active gets nothing.
    if (user.isAdmin())
        return GlobalPermissions::allGranted();

    GlobalPermissionsLayers layers;
    layers.append(engine->serverPropertyEngine()->basicGlobalPermissions());
    layers.append(user.properties().m_personalGlobalPermissions);
    GlobalPermissions result = layers.resolve();
    // An item that resolve leaves Inherited is refused, so callers may compare with Granted or
    // with Denied and reach the same answer.
    for (int index = 0; index < GlobalPermissions::ItemCount; ++index) {
        if (result.item(index) == PermissionState::Inherited)
            result.item(index) = PermissionState::Denied;
    }
    // Has to follow the loop: a password right that was Inherited shows up as Denied only now.
    if (result.m_canChangePassword == PermissionState::Denied)
        result.m_canRenewWebApiAccessToken = PermissionState::Denied;
    return result;
}

RoomPermissions PermissionsResolver::effectiveRoomPermissions(qint64 userId, qint64 roomId, Engine *engine)
{
    const User user = engine->userEngine()->userByUserId(userId);
    if (user.isNull() || user.status() != UserStatus::Active)
        return RoomPermissions::allDenied();
    const Room room = engine->roomEngine()->roomByRoomId(roomId);
    if (room.isNull())
        return RoomPermissions::allDenied();
    const UserToRoomRelation relation
        = engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(userId, roomId);
    if (relation.isNull())
        return RoomPermissions::allDenied();
    // Moving this above the membership test would open rooms to administrators who are not
    // members.
    if (user.isAdmin())
        return RoomPermissions::allGranted();

    if (room.roomType() == RoomType::Private)
        return applyRoomPermissionDependencies(engine->serverPropertyEngine()->basicPrivateRoomPermissions());

    RoomPermissionsLayers layers;
    layers.append(engine->serverPropertyEngine()->basicPublicRoomPermissions(), false);
    // A moderator skips both narrower layers, so neither can take a right from him; what the basic
    // public layer denies stays denied for him too.
    if (!relation.properties().m_isModerator) {
        layers.append(room.properties().m_specificRoomPermissions, true);
        layers.append(relation.properties().m_personalRoomPermissions, false);
    }
    return applyRoomPermissionDependencies(layers.resolve());
}

RoomPermissions PermissionsResolver::applyRoomPermissionDependencies(const RoomPermissions &permissions)
{
    RoomPermissions result = permissions;
    // Runs before the prerequisites are checked, since an Inherited prerequisite would otherwise
    // leave its dependents untouched.
    for (int index = 0; index < RoomPermissions::ItemCount; ++index) {
        if (result.item(index) == PermissionState::Inherited)
            result.item(index) = PermissionState::Denied;
    }

    // Each prerequisite, when denied, denies the items that depend on it; in this order, so
    // that a denial passes down the chain.
    const auto denyWhenDenied
        = [](const PermissionState &prerequisite, std::initializer_list<PermissionState *> dependents) {
              if (prerequisite != PermissionState::Denied)
                  return;
              for (PermissionState *dependent : dependents)
                  *dependent = PermissionState::Denied;
          };
    // With sending Denied and all else Granted, these five items become Denied, while reacting
    // with an emoji is not listed and keeps its value.
    denyWhenDenied(result.m_canSendTextMessagesInMainThread,
        {&result.m_canEditOrDeleteOwnTextMessagesInMainThread,
            &result.m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread,
            &result.m_canSendFilesIntoRoomInMainThread, &result.m_canCreateIssues,
            &result.m_canCreateMeetings});
    // Counts when sending is Granted but editing is Denied: attaching falls, sending files stays.
    denyWhenDenied(result.m_canEditOrDeleteOwnTextMessagesInMainThread,
        {&result.m_canAttachOrDeleteFilesInOwnTextMessagesInMainThread});
    denyWhenDenied(result.m_canSendTextMessagesInDiscussion,
        {&result.m_canEditOrDeleteOwnTextMessagesInDiscussion,
            &result.m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion,
            &result.m_canSendFilesIntoRoomInDiscussion});
    denyWhenDenied(result.m_canEditOrDeleteOwnTextMessagesInDiscussion,
        {&result.m_canAttachOrDeleteFilesInOwnTextMessagesInDiscussion});
    // Recording hangs on the intercom, not on creating meetings.
    denyWhenDenied(result.m_canUseIntercom,
        {&result.m_canIntercomListen, &result.m_canIntercomTalk, &result.m_canIntercomWatchVideo,
            &result.m_canIntercomStreamVideo, &result.m_canRecordMeetings});
    return result;
}
