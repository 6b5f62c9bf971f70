/*
 * Puts three conditions of its own, on the room's existence, its type and the requester's
 * membership, in front of the rule inherited from the base class. Each of them denies with its own
 * text, and the inherited rule is consulted only when all three hold.
 */
#include "ClonePublicRoomPermissionWatcher.h"

#include "Engine.h"
#include "EngineErrorText.h"
#include "Room.h"
#include "RoomEngine.h"
#include "UserToRoomRelation.h"
#include "UserToRoomRelationEngine.h"

// The base constructor has evaluated with the creation rule alone; this evaluation, with the
// whole rule, is the one that stands.
ClonePublicRoomPermissionWatcher::ClonePublicRoomPermissionWatcher(
    qint64 roomId, qint64 requesterUserId, Engine *engine, QObject *parent)
    : CreatePublicRoomPermissionWatcher(requesterUserId, engine, parent)
    , m_roomId(roomId)
{
    updatePermission();
}

PermissionWatcher *ClonePublicRoomPermissionWatcher::clone(QObject *parent) const
{
    return new ClonePublicRoomPermissionWatcher(m_roomId, m_requesterUserId, m_engine, parent);
}

Permission ClonePublicRoomPermissionWatcher::determinePermission() const
{
    const Room room = m_engine->roomEngine()->roomByRoomId(m_roomId);
    if (room.isNull())
        return Permission(false, EngineErrorText::roomNotFoundByRoomId(m_roomId));
    if (room.roomType() != RoomType::Public)
        return Permission(false, QStringLiteral("Only Public room can be cloned"));
    const UserToRoomRelation relation
        = m_engine->userToRoomRelationEngine()->userToRoomRelationByUserIdAndRoomId(
            m_requesterUserId, m_roomId);
    // No exception is made for administrators: without a membership the requester is denied before
    // the creation rule is reached.
    if (relation.isNull())
        return Permission(false, EngineErrorText::userToRoomRelationNotFound(m_requesterUserId, m_roomId));
    // The explicit class name calls the base version directly; an unqualified call would come back
    // to this override and recurse without end.
    return CreatePublicRoomPermissionWatcher::determinePermission();
}
