/*
 * Checks a change of the moderator role in three stages: whether the requester may make it,
 * whether the room and the target allow it, and whether it leaves a moderator behind. The order
 * also settles which explanation is given when several conditions fail, since the first failure
 * returns. The wanted role is fixed at construction, so once the change has been carried out the
 * next evaluation denies it as already done.
 */
#include "SetPublicRoomModeratorPermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "FlatSet.h"
#include "Room.h"
#include "RoomEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

SetPublicRoomModeratorPermissionWatcher::SetPublicRoomModeratorPermissionWatcher(qint64 roomId,
    qint64 targetUserId, bool isModerator, qint64 requesterUserId, Engine *engine, QObject *parent)
    : PermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
    , m_targetUserId(targetUserId)
    , m_isModerator(isModerator)
{
    updatePermission();
}

PermissionWatcher *SetPublicRoomModeratorPermissionWatcher::clone(QObject *parent) const
{
    return new SetPublicRoomModeratorPermissionWatcher(
        m_roomId, m_targetUserId, m_isModerator, m_requesterUserId, m_engine, parent);
}

Permission SetPublicRoomModeratorPermissionWatcher::determinePermission() const
{
    UserToRoomRelationEngine *relations = m_engine->userToRoomRelationEngine();
    const UserToRoomRelation requesterRelation
        = relations->userToRoomRelationByUserIdAndRoomId(m_requesterUserId, m_roomId);
    if (requesterRelation.isNull())
        return Permission(false, EngineErrorText::userToRoomRelationNotFound(m_requesterUserId, m_roomId));
    // An administrator need not be moderator, but the test above has already required him to be a
    // member.
    if (!requesterRelation.properties().m_isModerator && !isRequesterActiveAdmin())
        return Permission(false, QStringLiteral("Room moderator or Admin privilege required"));
    const Room room = m_engine->roomEngine()->roomByRoomId(m_roomId);
    if (room.isNull())
        return Permission(false, EngineErrorText::roomNotFoundByRoomId(m_roomId));
    if (room.roomType() == RoomType::Private)
        return Permission(false, QStringLiteral("Cannot set moderator for private room."));
    const UserToRoomRelation targetRelation
        = relations->userToRoomRelationByUserIdAndRoomId(m_targetUserId, m_roomId);
    if (targetRelation.isNull())
        return Permission(false, EngineErrorText::userToRoomRelationNotFound(m_targetUserId, m_roomId));
    const bool targetIsModerator = targetRelation.properties().m_isModerator;
    // Together with the next test this lets only real changes through: a moderator to be demoted
    // or an ordinary member to be promoted.
    if (targetIsModerator && m_isModerator)
        return Permission(false, QStringLiteral("The target user is already moderator"));
    if (!targetIsModerator && !m_isModerator)
        return Permission(false, QStringLiteral("The target user is already not moderator"));
    // Only taking the role away can empty the set, so a promotion skips the count.
    if (!m_isModerator) {
        // Works out who would be left. With moderators 7 and 9 and target 7, 9 remains and the
        // change is granted; with 7 alone nobody remains and it is denied.
        FlatSet<qint64> remainingModerators = relations->moderatorUserIdsByRoomId(m_roomId);
        remainingModerators.remove(m_targetUserId);
        if (remainingModerators.isEmpty())
            return Permission(false, QStringLiteral("Cannot disable the last moderator in this room."));
    }
    return Permission(true, QString());
}
