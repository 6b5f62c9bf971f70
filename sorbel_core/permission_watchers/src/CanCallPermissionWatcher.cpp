/*
 * Decides on a call from effective room permissions, applying one test to the requester and, in a
 * private room, to the other members as well. The requester is tested before the room is looked
 * up, and the first failure ends the evaluation.
 */
#include "CanCallPermissionWatcher.h"

#include "Engine.h"
#include "PermissionsResolver.h"
#include "Room.h"
#include "RoomEngine.h"
#include "UserToRoomRelationEngine.h"
#include "UserToRoomRelationSet.h"

CanCallPermissionWatcher::CanCallPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *CanCallPermissionWatcher::clone(QObject *parent) const
{
    return new CanCallPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission CanCallPermissionWatcher::determinePermission() const
{
    // Both permissions must be Granted outright; any other state of either one counts as a
    // refusal.
    const auto canListenAndTalk = [this](qint64 userId) {
        const RoomPermissions permissions
            = PermissionsResolver::effectiveRoomPermissions(userId, m_roomId, m_engine);
        return permissions.m_canIntercomListen == PermissionState::Granted
            && permissions.m_canIntercomTalk == PermissionState::Granted;
    };
    if (!canListenAndTalk(m_requesterUserId))
        return Permission(false, QString());
    const Room room = m_engine->roomEngine()->roomByRoomId(m_roomId);
    if (room.isNull())
        return Permission(false, QString());
    // In a room of another type the members' permissions are not looked at, so a member who can't
    // talk there doesn't block the call.
    if (room.roomType() == RoomType::Private) {
        // Everybody called must be able to answer.
        const UserToRoomRelationSet relations
            = m_engine->userToRoomRelationEngine()->userToRoomRelationsByRoomId(m_roomId);
        for (const UserToRoomRelation &relation : relations) {
            // The requester has passed the same test above, so he is skipped here; one other
            // member who fails is enough to deny.
            if (relation.userId() != m_requesterUserId && !canListenAndTalk(relation.userId()))
                return Permission(false, QString());
        }
    }
    return Permission(true, QString());
}
